/*
 * Path and file helpers for the model tests: fixturePath names a file in the test data folder,
 * writeFile fails the current test on an open error or a short write, and readFile returns a
 * placeholder when the file cannot be read.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// File helpers shared by the model's file tests.

inline QString fixturePath(const char *name)
{
    return QStringLiteral(KELVARON_TEST_DATA_DIR "/") + QLatin1String(name);
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
