#include "folders/messageView.h"

#include "folders/messageList.h"
#include "platform/legacyText.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace messageView
{

namespace
{

// A line feed inside a value has no place in a paragraph: it shows nothing.
QString oneLine(QString value)
{
    return value.remove(u'\n');
}

std::array<QString, 6> callerOf(const QString &name, const QString &company, const QString &account,
                                const QString &phone, const QString &ext, const QString &fax)
{
    return {oneLine(name), oneLine(company), oneLine(account), oneLine(phone), oneLine(ext), oneLine(fax)};
}

// Flags in file order (telephoned, came to see you, wants to see you, please call, returned
// your call, will call again) to the order of the bullets.
std::array<bool, bulletCount> bulletsOf(const std::array<bool, 6> &set)
{
    std::array<bool, bulletCount> out{};
    out[Telephoned] = set[0];
    out[CameToSeeYou] = set[1];
    out[WantsToSeeYou] = set[2];
    out[PleaseCall] = set[3];
    out[ReturnedYourCall] = set[4];
    out[WillCallAgain] = set[5];
    return out;
}

class Writer
{
public:
    explicit Writer(QTextDocument *document) : m_cursor(document)
    {
        m_bold.setFontWeight(QFont::Bold);
        m_normal.setFontWeight(QFont::Normal);
    }
    Writer &text(const QString &s)
    {
        m_cursor.insertText(s, m_normal);
        return *this;
    }
    Writer &bold(const QString &s)
    {
        m_cursor.insertText(s, m_bold);
        return *this;
    }
    Writer &par()
    {
        m_cursor.insertBlock();
        return *this;
    }

private:
    QTextCursor m_cursor;
    QTextCharFormat m_bold, m_normal;
};

} // namespace

NamesLabel labelFor(const QString &folderEntry)
{
    if (folderEntry == messageList::trashEntry)
        return NamesLabel::None;
    if (folderEntry == messageList::sentEntry || folderEntry == messageList::unsentEntry)
        return NamesLabel::To;
    return NamesLabel::From;
}

Values ofStoredMessage(const Message &message)
{
    Values v;
    v.subject = oneLine(message.txtSubject);
    v.names = oneLine(message.fromName);
    v.addresses = oneLine(message.fromAddress);
    v.date = oneLine(message.messageDate + u' ' + message.messageTime);
    v.caller = callerOf(message.txtName, message.txtCompany, message.txtAccountNum, message.txtPhoneNum,
                        message.txtExt, message.txtFaxNum);
    std::array<bool, 6> set{};
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = message.checks[i].isSet();
    v.bullets = bulletsOf(set);
    // The text's lines are joined by line feeds; each piece between them is a paragraph.
    v.paragraphs = message.txtMessage.split(u'\n');
    return v;
}

Values ofQueueEntry(const queueFile::queueEntry &entry, const QString &names)
{
    const auto &f = entry.fieldLines; // lines 4..19
    Values v;
    v.subject = oneLine(f[2]);
    v.names = oneLine(names);
    v.addresses = oneLine(entry.recipientLine);
    v.date = oneLine(entry.scheduleLine);
    v.caller = callerOf(f[3], f[4], f[5], f[6], f[7], f[8]);
    v.bullets = bulletsOf({legacy::flagSet(f[9]), legacy::flagSet(f[10]), legacy::flagSet(f[11]),
                           legacy::flagSet(f[12]), legacy::flagSet(f[13]), legacy::flagSet(f[14])});
    for (const QString &line : entry.textLines)
        v.paragraphs << oneLine(line);
    return v;
}

QFont viewFont()
{
    QFont font;
    // Liberation Serif has the metrics of Times New Roman where that is not installed.
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    font.setPointSize(12);
    return font;
}

void write(QTextDocument *document, const Values &message, NamesLabel label)
{
    document->clear();
    document->setDefaultFont(viewFont());
    Writer w(document);
    w.par().text(QStringLiteral("\t")).bold(QStringLiteral("Subject: "));
    w.text((message.subject.isEmpty() ? messageList::noSubject : message.subject) + u' ').par();
    w.text(QStringLiteral("\t"));
    if (label == NamesLabel::From)
        w.bold(QStringLiteral("From: "));
    else if (label == NamesLabel::To)
        w.bold(QStringLiteral("To: "));
    w.text(u'"' + message.names + QStringLiteral("\" <") + message.addresses + QStringLiteral("> ")).par();
    w.text(QStringLiteral("\t")).bold(QStringLiteral("Date: ")).text(message.date + u' ').par().par();

    const auto &[name, company, account, phone, ext, fax] = message.caller;
    if (!name.isEmpty())
        w.text(QStringLiteral("\tName: ") + name + u' ').par();
    if (!company.isEmpty())
        w.text(QStringLiteral("\tCompany: ") + company + u' ').par();
    if (!account.isEmpty())
        w.text(QStringLiteral("\tAccount #: ") + account + u' ').par();
    if (!phone.isEmpty())
        w.text(QStringLiteral("\tPhone #: ") + phone);
    if (!ext.isEmpty())
        w.text(QStringLiteral(" Ext: ") + ext + u' ').par();
    else if (!phone.isEmpty())
        w.text(QStringLiteral(" ")).par();
    if (!fax.isEmpty())
        w.text(QStringLiteral("\tFax #: ") + fax + u' ').par();
    if (std::any_of(message.caller.begin(), message.caller.end(),
                    [](const QString &v) { return !v.isEmpty(); }))
        w.text(QStringLiteral(" ")).par();

    static const char *const bulletTexts[bulletCount] = {"Telephoned",         "Came to see you",
                                                         "Returned your call", "Please call",
                                                         "Wants to see you",   "Will call again"};
    bool anyBullet = false;
    for (int b = 0; b < bulletCount; ++b) {
        if (!message.bullets[size_t(b)])
            continue;
        anyBullet = true;
        w.text(QStringLiteral("\t\u2022") + QLatin1String(bulletTexts[b]) + u' ').par();
    }
    if (anyBullet)
        w.par();
    for (const QString &paragraph : message.paragraphs)
        w.text(paragraph + u' ').par();
    w.text(QStringLiteral(" "));
}

} // namespace messageView
