#include "platform/legacyText.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSaveFile>
#include <QScreen>
#include <QTextDocument>

namespace legacy {

namespace {
// Windows-1252 bytes 0x80..0x9F. Undefined bytes keep their C1 control character so that
// every byte round-trips.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

QString fromCp1252(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] == u) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            lines.append(current);
            current.clear();
            pending = false;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            current.append(c);
            pending = true;
        }
    }
    if (pending)
        lines.append(current);
    return lines;
}

Result<QStringList> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure(QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    return splitLines(fromCp1252(bytes));
}

QString joinCrLf(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines) {
        out += line;
        out += QStringLiteral("\r\n");
    }
    return out;
}

QString crLfBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\r\n");
            break;
        case u'\n':
        case 0x2029: // paragraph separator
        case 0x2028: // line separator
        case 0xfdd0: // the start of a frame
        case 0xfdd1: // the end of a frame
            out += QStringLiteral("\r\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString plainTextCrLf(const QTextDocument *document)
{
    return crLfBreaks(document->toRawText());
}

Result<void> writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    auto failed = [&] {
        return Failure(QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (file.write(bytes) != bytes.size()) {
        const Result<void> result = failed();
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return failed();
    return {};
}

Result<void> writeLinesAtomic(const QString &path, const QStringList &lines)
{
    return writeFileAtomic(path, toCp1252(joinCrLf(lines)));
}

QString printedNumber(qint64 value)
{
    if (value < 0)
        return QString::number(value) + u' ';
    return u' ' + QString::number(value) + u' ';
}

qint32 leadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        any = true;
        if (value <= qint64(1) << 33)
            value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (!any)
        return 0;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (value < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

bool flagSet(const QString &text)
{
    return text.trimmed() == QStringLiteral("1");
}

qint32 systemColorNumber(SystemColor index)
{
    return static_cast<qint32>(0x80000000u | static_cast<quint32>(index));
}

QColor systemColor(SystemColor index)
{
    const bool havePalette = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    const QPalette pal = havePalette ? QGuiApplication::palette() : QPalette();
    switch (index) {
    case ScrollBars: return pal.color(QPalette::Button);
    case Desktop: return QColor(0, 128, 128);
    case ActiveCaption: return pal.color(QPalette::Highlight);
    case InactiveCaption: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case Menu: return pal.color(QPalette::Window);
    case WindowBackground: return pal.color(QPalette::Base);
    case WindowFrame: return pal.color(QPalette::Shadow);
    case MenuText: return pal.color(QPalette::WindowText);
    case WindowText: return pal.color(QPalette::Text);
    case CaptionText: return pal.color(QPalette::HighlightedText);
    case ButtonFace: return pal.color(QPalette::Button);
    case ButtonShadow: return pal.color(QPalette::Dark);
    case GrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case ButtonText: return pal.color(QPalette::ButtonText);
    }
    return pal.color(QPalette::Text);
}

QColor colorFromLegacy(qint32 value)
{
    if (value < 0)
        return systemColor(static_cast<SystemColor>(value & 0xFF));
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

qint32 legacyFromColor(const QColor &color)
{
    return color.red() + 256 * color.green() + 65536 * color.blue();
}

static QSize screenPixels()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            return screen->size();
    }
    return QSize(800, 600);
}

int screenWidthTwips() { return pixelsToTwips(screenPixels().width()); }
int screenHeightTwips() { return pixelsToTwips(screenPixels().height()); }

} // namespace legacy
