#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace Common {

// An INI file in the layout QSettings writes (top-level keys under [General],
// its quoting and backslash escapes), read and edited without QSettings.
//
// QSettings decodes every value of a section as soon as one key is asked for,
// and turns "@Variant(...)" text into Qt types through QDataStream: a damaged
// value, even under a key nobody reads, crashes or aborts the reader. Our
// settings hold only text, numbers and booleans, so here a value is only ever
// text, and the typed readers give the key's default (with a warning in the
// log) to anything that is not what the key needs. Lines the program does not
// set are kept byte for byte, so keys it does not own survive a save.
//
// Not thread-safe; a value object.
class IniFile
{
public:
    // Reads the file at path. A missing file reads as an empty file. Anything
    // that is not a regular file (a FIFO would block the reader for good), or
    // that cannot be read, is refused: false, with why set.
    static bool read(const QString &path, IniFile &file, QString *why = nullptr);
    // Parses bytes as read from a file; name is what warnings call the file.
    static IniFile fromBytes(const QByteArray &data, const QString &name = QString());

    // Typed reads of top-level keys. A missing key gives the fallback quietly;
    // a value of the wrong kind (a list, an encoded Qt type, a word where a
    // number belongs, a number out of range) gives it with a warning.
    QString text(const QString &key, const QString &fallback) const;
    // true/false (any case) or 1/0.
    bool boolean(const QString &key, bool fallback) const;
    // A decimal integer within [low, high].
    int integer(const QString &key, int fallback, int low, int high) const;

    // Sets a top-level key, written the way QSettings writes it.
    void setValue(const QString &key, const QString &value);
    void setValue(const QString &key, bool value);
    void setValue(const QString &key, int value);
    // A literal would otherwise pick the bool overload.
    void setValue(const QString &key, const char *value) = delete;

    QByteArray toBytes() const;

    // The warnings the typed reads have logged so far, oldest first.
    const std::vector<std::string> &warnings() const { return warnings_; }

private:
    struct Line {
        QByteArray raw;      // as in the file, with its line end
        bool closed = true;  // false for a last line without its line end
        bool open = false;   // a last line that a following line would continue
        bool topLevel = false;
        bool isKey = false;  // a key line (otherwise blank, comment, header or junk)
        bool isHeader = false;
        QString key;
        int valueFrom = 0;   // the value's bytes within raw
        int valueTo = 0;
    };

    enum class Found { Missing, Text, NotText };
    Found lookup(const QString &key, QString *value) const;
    void warnDefault(const QString &key, const char *wanted, const QString &fallback) const;
    void setRaw(const QString &key, const QByteArray &escapedValue);

    std::vector<Line> lines_;
    QString name_;
    mutable std::vector<std::string> warnings_;
};

} // namespace Common
