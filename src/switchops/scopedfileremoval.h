#pragma once

#include <QFile>
#include <QString>

// Removes a temporary file when the scope ends, on every path out of it
// (early returns and exceptions included).
class ScopedFileRemoval
{
public:
    explicit ScopedFileRemoval(QString path) : m_path(std::move(path)) {}
    ~ScopedFileRemoval() { QFile::remove(m_path); }
    ScopedFileRemoval(const ScopedFileRemoval &) = delete;
    ScopedFileRemoval &operator=(const ScopedFileRemoval &) = delete;

    // Removes the file now; the scope's end then finds nothing to do.
    void removeNow() { QFile::remove(m_path); }

private:
    QString m_path;
};
