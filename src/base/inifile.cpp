/*
 * Reads and edits INI text laid out as QSettings writes it, keeping every line's original bytes so
 * that an edit changes only the line it sets. fromBytes splits the data into logical lines with
 * scanLine and records for each whether it is a header or a key, whether it is top-level, and
 * where its value lies. lookup finds the last top-level copy of a key and unescapes its value.
 * text, boolean and integer turn that value into a typed result, or return the fallback with a
 * warning. setRaw replaces or inserts one line, and toBytes joins the raw bytes back together.
 */
#include "inifile.h"

#include "klog.h"
#include "utils.h"

#include <QFile>
#include <QFileInfo>

namespace Common {
namespace {

// Only space and tab count as blanks; line ends are handled by scanLine.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns -1 for anything that is not a hex digit; callers test for >= 0.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A key as QSettings spells it in a file: %XX and %UXXXX escapes, and a
// backslash for the group separator.
QString unescapeKey(const QByteArray &raw)
{
    // For example, "a%20b" gives "a b", "%U00E9" gives é, and "x\y" gives "x/y".
    QString key;
    const int n = raw.size();
    for (int i = 0; i < n; ++i) {
        const char c = raw.at(i);
        if (c == '\\') {
            key += QLatin1Char('/');
            continue;
        }
        // %U needs four more bytes. When one of them is not hex, the '%' falls through and is kept
        // literally, followed by the rest.
        if (c == '%' && i + 2 < n && raw.at(i + 1) == 'U' && i + 5 < n) {
            int value = 0;
            bool ok = true;
            for (int k = i + 2; k < i + 6 && ok; ++k) {
                const int d = hexDigit(raw.at(k));
                ok = d >= 0;
                value = value * 16 + d;
            }
            if (ok) {
                key += QChar(static_cast<ushort>(value));
                i += 5;
                continue;
            }
        } else if (c == '%' && i + 2 < n) {
            const int hi = hexDigit(raw.at(i + 1));
            const int lo = hexDigit(raw.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                key += QChar(static_cast<ushort>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        key += QLatin1Char(c);
    }
    return key;
}

// The inverse of unescapeKey. "a b/c" becomes "a%20b\c", é (0xE9) becomes "%E9", and a character
// above 0xFF becomes %U followed by four upper-case hex digits.
QByteArray escapeKey(const QString &key)
{
    QByteArray out;
    for (const QChar ch : key) {
        const ushort u = ch.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                           || u == '_' || u == '-' || u == '.';
        if (u == '/')
            out += '\\';
        else if (plain)
            out += char(u);
        else if (u <= 0xFF)
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += "%U" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
    }
    return out;
}

// text is the unescaped value; isList marks that an unquoted comma was seen.
struct Unescaped {
    QString text;
    bool isList = false;
};

// Removes spaces and tabs from the end, but never below limit, so blanks written as escapes
// survive.
void chopTrailingBlanks(QString &s, int limit)
{
    int n = s.size();
    while (n > limit && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QLatin1Char('\t')))
        --n;
    s.truncate(n);
}

// A value's text as QSettings reads it: quotes, C-style escapes (\xHHHH,
// octal, \n ...), and an unquoted comma that makes the value a list. The
// bytes are Latin-1, as QSettings reads them.
Unescaped unescapeValue(const QByteArray &raw, int from, int to)
{
    // For example, "a, b" unquoted gives text "ab" with isList set, while a quoted "a, b" gives
    // text "a, b" and no list.
    Unescaped out;
    bool inQuotes = false;
    bool quoted = false;
    int i = from;
    auto skipBlanks = [&] {
        while (i < to && isBlank(raw.at(i)))
            ++i;
    };
    skipBlanks();
    // Trailing blanks before this position came from escapes and are kept.
    int chopLimit = 0;
    while (i < to) {
        const char c = raw.at(i);
        if (c == '\\') {
            ++i;
            if (i >= to)
                break;
            const char e = raw.at(i++);
            static const char codes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                            {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                            {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto &code : codes) {
                if (e == code[0]) {
                    out.text += QLatin1Char(code[1]);
                    done = true;
                    break;
                }
            }
            if (done) {
                // An escaped blank is text, never trailing padding.
                chopLimit = out.text.size();
                continue;
            }
            if (e == 'x' && i < to && hexDigit(raw.at(i)) >= 0) {
                unsigned value = 0;
                while (i < to && hexDigit(raw.at(i)) >= 0)
                    value = ((value << 4) | unsigned(hexDigit(raw.at(i++)))) & 0xFFFFFu;
                out.text += QChar(static_cast<ushort>(value));
            } else if (e >= '0' && e <= '7') {
                unsigned value = unsigned(e - '0');
                while (i < to && raw.at(i) >= '0' && raw.at(i) <= '7')
                    value = ((value << 3) | unsigned(raw.at(i++) - '0')) & 0xFFFFFu;
                out.text += QChar(static_cast<ushort>(value));
            } else if ((e == '\n' || e == '\r') && i < to) {
                const char next = raw.at(i);
                if ((next == '\n' || next == '\r') && next != e)
                    ++i;
            }
            chopLimit = out.text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            // Each quote toggles quoting. After a closing quote, blanks are skipped, so the space
            // between two quoted parts is dropped.
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            // A list is never what one of our keys needs; only its being a
            // list matters.
            out.isList = true;
            ++i;
            skipBlanks();
        } else {
            out.text += QLatin1Char(c);
            ++i;
        }
    }
    // Blanks at the end of an unquoted value are padding; a value with quotes keeps the blanks
    // written inside them.
    if (!quoted)
        chopTrailingBlanks(out.text, chopLimit);
    return out;
}

// A string as QSettings writes it without a text codec: ASCII, with
// everything else as \x escapes, and quotes around text that would otherwise
// read back differently.
QByteArray escapeValue(const QString &text)
{
    // For example, "a,b" is written with quotes around it, and é is written as \xe9 in lower-case
    // hex.
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == ';' || u == ',' || u == '=')
            needsQuotes = true;
        // After a \x or \0 escape, a following hex digit would be read as part of that escape by
        // unescapeValue, so the digit is escaped too: "é1" becomes \xe9\x31.
        if (escapeNextIfHex && u < 0x80 && hexDigit(char(u)) >= 0) {
            out += "\\x" + QByteArray::number(u, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (u) {
        case 0: out += "\\0"; escapeNextIfHex = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(u);
            break;
        default:
            if (u <= 0x1F || u >= 0x7F) {
                out += "\\x" + QByteArray::number(u, 16);
                escapeNextIfHex = true;
            } else {
                out += char(u);
            }
        }
    }
    // Quotes protect ';' (a comment), ',' (a list) and '=', and keep leading and trailing spaces
    // that an unquoted read would strip.
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// Where the logical line starting at pos ends (after its line end), where its
// comment starts and where its first unquoted '=' is (-1 when none). Quotes
// and backslash-newline continue a line, as QSettings reads it.
struct LineBounds {
    // end is the offset after the line end, contentEnd where content stops before a comment or
    // line end, and equals the first unquoted '=', or -1.
    int end;
    int contentEnd;
    int equals;
    bool closed; // ended by a line end (not by the end of the data)
    bool open;   // ended by the end of the data inside quotes or after a lone backslash
};

// A backslash always consumes the next byte, so an escaped quote, semicolon or line end never ends
// or splits the line.
LineBounds scanLine(const QByteArray &data, int pos)
{
    const int n = data.size();
    LineBounds b{n, n, -1, false, false};
    bool inQuotes = false;
    int i = pos;
    while (i < n) {
        const char c = data.at(i);
        if (c == '\\') {
            if (i + 1 >= n)
                b.open = true;
            // May step past the end when the backslash is the last byte; the index is clamped
            // below.
            i += 2;
            if (i < n) {
                const char prev = data.at(i - 1);
                const char next = data.at(i);
                if ((prev == '\n' && next == '\r') || (prev == '\r' && next == '\n'))
                    ++i;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '=' && !inQuotes && b.equals < 0) {
            b.equals = i;
        } else if (c == ';' && !inQuotes) {
            b.contentEnd = i;
            while (i < n && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            b.closed = i < n;
            break;
        } else if ((c == '\n' || c == '\r') && !inQuotes) {
            b.contentEnd = i;
            b.closed = true;
            break;
        }
        ++i;
    }
    // Data that ends inside quotes leaves the line open, and setRaw never appends after such a
    // line.
    if (i >= n && inQuotes)
        b.open = true;
    if (i > n)
        i = n;
    if (b.contentEnd > i)
        b.contentEnd = i;
    // The line end: \n, \r\n or \r.
    if (i < n && data.at(i) == '\r')
        ++i;
    if (i < n && data.at(i) == '\n')
        ++i;
    b.end = i;
    return b;
}

// Keeps at most 40 characters for a warning, turns non-printable ones into '?', and adds "..."
// when the text was cut.
QString printable(const QString &text)
{
    QString out;
    for (const QChar ch : text.left(40))
        out += ch.isPrint() ? ch : QLatin1Char('?');
    return text.size() > 40 ? out + QStringLiteral("...") : out;
}

} // namespace

// A missing file counts as empty and succeeds, so a later write creates it. A file that exists but
// cannot be opened fails with a reason in why.
bool IniFile::read(const QString &path, IniFile &file, QString *why)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        file = fromBytes(QByteArray(), path);
        return true;
    }
    QFile in(path);
    QString reason;
    if (!Utils::openRegularFileForReading(in, &reason)) {
        if (why)
            *why = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    }
    file = fromBytes(in.readAll(), path);
    return true;
}

IniFile IniFile::fromBytes(const QByteArray &data, const QString &name)
{
    IniFile file;
    file.name_ = name;
    // Stays true until a header names any section other than General.
    bool topLevel = true; // keys before any section header are top-level too
    int pos = 0;
    while (pos < data.size()) {
        const LineBounds b = scanLine(data, pos);
        Line line;
        line.raw = data.mid(pos, b.end - pos);
        line.closed = b.closed;
        line.open = b.open;
        int start = pos;
        // Leading blanks, and line-end bytes at the start of a logical line, are skipped before
        // the content is classified.
        while (start < b.contentEnd && (isBlank(data.at(start)) || data.at(start) == '\n'
                                        || data.at(start) == '\r'))
            ++start;
        if (start < b.contentEnd && data.at(start) == '[') {
            const int close = data.indexOf(']', start);
            // A header without ']' before the content's end takes the rest of the content as its
            // name.
            const int nameEnd = (close < 0 || close >= b.contentEnd) ? b.contentEnd : close;
            const QByteArray section = data.mid(start + 1, nameEnd - start - 1).trimmed();
            // The comparison ignores case after trimming, so "[ general ]" keeps the following
            // keys top-level.
            topLevel = section.compare("general", Qt::CaseInsensitive) == 0;
            line.isHeader = true;
        } else if (b.equals >= start && b.equals < b.contentEnd) {
            int keyEnd = b.equals;
            while (keyEnd > start && isBlank(data.at(keyEnd - 1)))
                --keyEnd;
            line.isKey = true;
            line.key = unescapeKey(data.mid(start, keyEnd - start));
            // The offsets are relative to the line's own raw bytes, so they stay valid when lines
            // are inserted or removed around it.
            line.valueFrom = b.equals + 1 - pos;
            line.valueTo = b.contentEnd - pos;
        }
        line.topLevel = topLevel;
        file.lines_.push_back(std::move(line));
        pos = b.end;
    }
    return file;
}

IniFile::Found IniFile::lookup(const QString &key, QString *value) const
{
    // Searches from the end, so the last copy of a key wins; setRaw keeps that same copy.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (!it->isKey || !it->topLevel || it->key != key)
            continue;
        const Unescaped v = unescapeValue(it->raw, it->valueFrom, it->valueTo);
        *value = v.text;
        // A list is reported as not text, but value still holds its joined text for the warning.
        if (v.isList)
            return Found::NotText;
        // QSettings' encoded types: "@Variant(...)", "@ByteArray(...)",
        // "@Rect(...)" and the like. "@@" stands for a text starting with "@".
        if (v.text.startsWith(QLatin1String("@@"))) {
            value->remove(0, 1);
            return Found::Text;
        }
        // For example, "@Rect(1 2 3 4)" is NotText, while "@@x" reads back as "@x".
        if (v.text.startsWith(QLatin1Char('@')) && v.text.endsWith(QLatin1Char(')')))
            return Found::NotText;
        return Found::Text;
    }
    return Found::Missing;
}

// warnings_ can be filled from const readers; the value is shortened by printable before it is
// shown.
void IniFile::warnDefault(const QString &key, const char *wanted, const QString &fallback) const
{
    QString value;
    lookup(key, &value);
    warnings_.push_back(fmt::format("Settings file {}: {} = \"{}\" is not {}; using the default {}",
                                    klog::text(name_), klog::text(key), klog::text(printable(value)), wanted,
                                    klog::text(fallback)));
    klog::warning("{}", warnings_.back());
}

QString IniFile::text(const QString &key, const QString &fallback) const
{
    QString value;
    switch (lookup(key, &value)) {
    case Found::Missing: return fallback;
    case Found::Text: return value;
    case Found::NotText: break;
    }
    warnDefault(key, "plain text", fallback);
    return fallback;
}

bool IniFile::boolean(const QString &key, bool fallback) const
{
    QString value;
    const Found found = lookup(key, &value);
    if (found == Found::Missing)
        return fallback;
    if (found == Found::Text) {
        // Only true or false in any case, and 1 or 0, are accepted; "yes" warns and gives the
        // fallback.
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1"))
            return true;
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0"))
            return false;
    }
    warnDefault(key, "true or false", fallback ? QStringLiteral("true") : QStringLiteral("false"));
    return fallback;
}

int IniFile::integer(const QString &key, int fallback, int low, int high) const
{
    QString value;
    const Found found = lookup(key, &value);
    if (found == Found::Missing)
        return fallback;
    if (found == Found::Text) {
        bool ok = false;
        // Base 10 only, so "0x10" and "1.5" fail. So does "7" for logLevel, whose range is 0 to 4,
        // which warns and returns the fallback.
        const int number = value.toInt(&ok, 10);
        if (ok && number >= low && number <= high)
            return number;
    }
    const QString wanted = QStringLiteral("a whole number from %1 to %2").arg(low).arg(high);
    warnDefault(key, wanted.toLatin1().constData(), QString::number(fallback));
    return fallback;
}

void IniFile::setValue(const QString &key, const QString &value)
{
    // QSettings marks a text that starts with '@' so that it is never taken
    // for an encoded type.
    setRaw(key, escapeValue(value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value));
}

void IniFile::setValue(const QString &key, bool value)
{
    setRaw(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void IniFile::setValue(const QString &key, int value)
{
    setRaw(key, QByteArray::number(value));
}

// Replaces the last top-level copy of the key in place, keeping its line ending. Otherwise the new
// line goes after the last top-level key or header, or into a new [General] section.
void IniFile::setRaw(const QString &key, const QByteArray &escapedValue)
{
    const QByteArray text = escapeKey(key) + '=' + escapedValue;
    auto matches = [&key](const Line &l) { return l.isKey && l.topLevel && l.key == key; };

    // Earlier copies of the key would be shadowed by the last one anyway.
    int last = -1;
    for (int i = int(lines_.size()) - 1; i >= 0; --i) {
        if (!matches(lines_[std::size_t(i)]))
            continue;
        if (last < 0)
            last = i;
        else {
            lines_.erase(lines_.begin() + i);
            --last;
        }
    }

    Line line;
    line.isKey = true;
    line.topLevel = true;
    line.key = key;
    // Offsets into the new raw bytes, as fromBytes sets them, so lookup reads the new value at
    // once.
    line.valueFrom = text.size() - escapedValue.size();
    line.valueTo = text.size();
    if (last >= 0) {
        Line &old = lines_[std::size_t(last)];
        // The replaced line keeps the \r\n or \n ending of the line it replaces.
        const QByteArray end = old.raw.endsWith("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
        line.raw = text + end;
        old = std::move(line);
        return;
    }

    line.raw = text + '\n';
    int after = -1;
    // Finds the last top-level key or header; the new key belongs right after it.
    for (int i = 0; i < int(lines_.size()); ++i) {
        const Line &l = lines_[std::size_t(i)];
        if (l.topLevel && (l.isKey || l.isHeader))
            after = i;
    }
    if (after >= 0 && !lines_[std::size_t(after)].open) {
        Line &previous = lines_[std::size_t(after)];
        // A last line without a line end gets one, so the new line is not joined to it.
        if (!previous.closed) {
            previous.raw += '\n';
            previous.closed = true;
        }
        lines_.insert(lines_.begin() + after + 1, std::move(line));
        return;
    }
    // Only the file's last line can be open (an unclosed quote, a trailing
    // backslash), and it would swallow a line put after it: the new line
    // goes before it, under a header of its own when the open line is one.
    if (after >= 0 && lines_[std::size_t(after)].isKey) {
        lines_.insert(lines_.begin() + after, std::move(line));
        return;
    }
    // No top-level part yet: open one at the top, as QSettings places it
    // (or just before the open header).
    Line header;
    header.raw = "[General]\n";
    header.isHeader = true;
    header.topLevel = true;
    // With no top-level part, at is 0 and the header and key go first. The second insert at the
    // same index puts the header above the key.
    const std::size_t at = after >= 0 ? std::size_t(after) : 0;
    const bool separate = at < lines_.size();
    lines_.insert(lines_.begin() + at, std::move(line));
    lines_.insert(lines_.begin() + at, std::move(header));
    // When lines follow the new key, a blank line separates the new section from them.
    if (separate) {
        Line blank;
        blank.raw = "\n";
        blank.topLevel = true;
        lines_.insert(lines_.begin() + at + 2, std::move(blank));
    }
}

// Untouched lines come back byte for byte, including their comments and line endings.
QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Line &line : lines_)
        out += line.raw;
    return out;
}

} // namespace Common
