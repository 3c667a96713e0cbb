#pragma once
// Whole-file reads and writes for tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline void WriteFile(const QString &strPath, const QByteArray &data)
{
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The file's bytes, or a marker no file of a test holds when it can't be read, so an
// unreadable file never passes for an empty one.
inline QByteArray ReadAll(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline QByteArray ReadFile(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// UTF-16 text with its byte-order mark, as Notepad saves "Unicode" files.
inline QByteArray Utf16File(const char *pszUtf8, bool bLittleEndian)
{
    QByteArray bytes = bLittleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar ch : QString::fromUtf8(pszUtf8)) {
        const char lo = static_cast<char>(ch.unicode() & 0xFF), hi = static_cast<char>(ch.unicode() >> 8);
        bytes.append(bLittleEndian ? lo : hi).append(bLittleEndian ? hi : lo);
    }
    return bytes;
}

inline QByteArray Utf16Le(const char *pszUtf8)
{
    return Utf16File(pszUtf8, true);
}

inline QByteArray Utf16Be(const char *pszUtf8)
{
    return Utf16File(pszUtf8, false);
}
