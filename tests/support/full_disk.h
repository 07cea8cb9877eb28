// A disk that is full, for the failure paths of the program's writers: a
// small tmpfs mounted in a mount namespace of the test's own (root only), and
// a filler that takes its last byte.
//
// The namespace belongs to the thread that made it and to the threads and
// processes it starts afterwards: mount from the GUI thread, before the
// writer's thread exists, or for a writer that runs on the GUI thread.

#ifndef TZN_FULL_DISK_H
#define TZN_FULL_DISK_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TznFullDisk {

// Mounts a tmpfs of 1 MiB on folder (made when missing); the first call also
// moves the calling thread into a mount namespace of its own, so that nothing
// mounted here reaches the machine. False, with *error set, when not root or
// when a step fails.
inline bool MountSmallDisk(const QString &folder, QString *error)
{
    static bool ownNamespace = false;
    if (::geteuid() != 0) {
        *error = QStringLiteral("needs root: a tmpfs in a mount namespace of its own");
        return false;
    }
    if (!ownNamespace) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            *error = QStringLiteral("mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ownNamespace = true;
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make ") + folder;
        return false;
    }
    const QByteArray point = QFile::encodeName(folder);
    if (::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0) {
        *error = QStringLiteral("mount tmpfs on %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

inline void Unmount(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// Writes into a filler file in folder until its file system takes no further
// byte; true when a probe byte is then refused.
inline bool Fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Large steps first, then single bytes for the last partial page.
    for (const int step : {64 * 1024, 4096, 1}) {
        const QByteArray block(step, 'f');
        for (int i = 0; i < 1024 * 1024 && filler.write(block) == step; ++i) {
        }
    }
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;   // not even an empty file: full
    const bool refused = probe.write("x", 1) != 1;
    probe.remove();
    return refused;
}

} // namespace TznFullDisk

#endif
