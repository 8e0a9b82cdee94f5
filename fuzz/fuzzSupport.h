/*
 * Helpers for fuzz targets that read files: one scratch directory per process, named by the
 * process id and made on first use, and a writer that puts the fuzz input into a named file there.
 */
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

// A scratch program directory for file readers, one per fuzzing process.
inline QString fuzzDir()
{
    static const QString dir = [] {
        const QString path = QStringLiteral("/tmp/dorvane-fuzz-%1").arg(getpid());
        QDir().mkpath(path);
        return path;
    }();
    return dir;
}

inline QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = fuzzDir() + u'/' + name;
    QFile f(path);
    // Truncate drops any longer input left behind by an earlier run in the same process.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}
