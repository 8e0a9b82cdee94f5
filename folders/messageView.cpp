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

const QString cutMark = QStringLiteral("...");

// The first `limit` characters of a text (never half of a surrogate pair).
QString firstChars(QStringView text, qsizetype limit)
{
    if (limit > 0 && limit < text.size() && text[limit - 1].isHighSurrogate())
        --limit;
    return text.left(limit).toString();
}

// A line feed inside a value has no place in a paragraph: it shows nothing. A value too long
// for the view is cut.
QString oneLine(QString value)
{
    value.remove(u'\n');
    if (value.size() <= valueLimit)
        return value;
    return firstChars(value, valueLimit) + cutMark;
}

// The paragraphs of a text whose lines end at `separator`, as many as the view shows.
QStringList paragraphsOf(QStringView text, QStringView separator)
{
    QStringList paragraphs;
    qsizetype used = 0, from = 0;
    for (;;) {
        const qsizetype end = text.indexOf(separator, from);
        QStringView line = text.mid(from, end < 0 ? -1 : end - from);
        const bool more = end >= 0;
        QString paragraph = line.toString().remove(u'\n');
        if (used + paragraph.size() > textLimit) {
            paragraphs << firstChars(paragraph, textLimit - used) + cutMark;
            return paragraphs;
        }
        used += paragraph.size();
        paragraphs << paragraph;
        if (!more)
            return paragraphs;
        if (paragraphs.size() == lineLimit) {
            paragraphs.last() += cutMark;
            return paragraphs;
        }
        from = end + separator.size();
    }
}

// The view of a message with the given date and text lines (one paragraph each).
Values valuesOf(const Message &message, const QString &date, QStringView text, QStringView separator)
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
    v.paragraphs = paragraphsOf(text, separator);
    return v;
}

class Writer
{
public:
    // The document is laid out once, when the writer is done, not after every piece.
    explicit Writer(QTextDocument *document) : m_cursor(document)
    {
        m_bold.setFontWeight(QFont::Bold);
        m_normal.setFontWeight(QFont::Normal);
        m_cursor.beginEditBlock();
    }
    ~Writer() { m_cursor.endEditBlock(); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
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
    return valuesOf(message, message.messageDate + u' ' + message.messageTime, message.txtMessage, u"\n");
}

Values ofQueueEntry(const queueFile::queueEntry &entry, const QString &names)
{
    const Message message =
        queueFile::toMessage(entry, names, entry.recipientLine, queueFile::Reading::AsStored);
    // The text lines are joined by CR LF (no line holds a CR): a lone LF stays within its line.
    return valuesOf(message, entry.scheduleLine, message.txtMessage, u"\r\n");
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
