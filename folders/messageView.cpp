#include "folders/messageView.h"

#include "folders/messageList.h"
#include "store/queueMessage.h"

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

// The view of a message with the given date and text lines (one paragraph each).
Values valuesOf(const Message &message, const QString &date, const QStringList &textLines)
{
    Values v;
    v.subject = oneLine(message.txtSubject);
    v.names = oneLine(message.fromName);
    v.addresses = oneLine(message.fromAddress);
    v.date = oneLine(date);
    v.caller = {oneLine(message.txtName),     oneLine(message.txtCompany), oneLine(message.txtAccountNum),
                oneLine(message.txtPhoneNum), oneLine(message.txtExt),     oneLine(message.txtFaxNum)};
    for (size_t i = 0; i < v.checks.size(); ++i)
        v.checks[i] = message.checks[i].isSet();
    for (const QString &line : textLines)
        v.paragraphs << oneLine(line);
    return v;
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
    // The text's lines are joined by line feeds; each piece between them is a paragraph.
    return valuesOf(message, message.messageDate + u' ' + message.messageTime,
                    message.txtMessage.split(u'\n'));
}

Values ofQueueEntry(const queueFile::queueEntry &entry, const QString &names)
{
    const Message message =
        queueFile::toMessage(entry, names, entry.recipientLine, queueFile::Reading::AsStored);
    // The text lines are joined by CR LF (no line holds a CR): a lone LF stays within its line.
    return valuesOf(message, entry.scheduleLine, message.txtMessage.split(QStringLiteral("\r\n")));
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

    bool anyBullet = false;
    for (const ListedCheck &listed : listedChecks) {
        if (!message.checks[size_t(listed.check)])
            continue;
        anyBullet = true;
        w.text(QStringLiteral("\t\u2022") + QLatin1String(listed.caption) + u' ').par();
    }
    if (anyBullet)
        w.par();
    for (const QString &paragraph : message.paragraphs)
        w.text(paragraph + u' ').par();
    w.text(QStringLiteral(" "));
}

} // namespace messageView
