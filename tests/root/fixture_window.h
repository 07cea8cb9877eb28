// The main window on a fixture network: the compared tree comes from the
// test instead of the network manager; the records are the store's own.

#ifndef TZN_FIXTURE_WINDOW_H
#define TZN_FIXTURE_WINDOW_H

#include "model_info.h"
#include "private_home.h"
#include "tznmonitor.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

class CFixtureWindow : public TZNmonitor
{
public:
    QList<StCompareMatchInfo> m_tree;
    // How often the window read the tree: each network-state refresh reads
    // it, whether or not the tree it shows changes.
    std::atomic<int> m_treeReads{0};

protected:
    int GetCompareTree(QList<StCompareMatchInfo> &out) override
    {
        ++m_treeReads;
        out = m_tree;
        return 0;
    }
    int GetListConnectInfo(const QByteArray &mac, QList<StCompareMatchInfo> &out) override
    {
        for (const StCompareMatchInfo &entry : qAsConst(m_tree)) {
            if (entry.GetParentMacAddr() == mac)
                out.append(entry);
        }
        std::stable_sort(out.begin(), out.end(), [](const StCompareMatchInfo &a, const StCompareMatchInfo &b) {
            return a.GetPort() < b.GetPort();
        });
        return 0;
    }
};

// 02:00:00:00:00:nn
inline QByteArray FixtureMac(int last)
{
    QByteArray mac("\x02\x00\x00\x00\x00\x00", 6);
    mac[5] = static_cast<char>(last);
    return mac;
}

// Makes mac the only device below top in the window's compared tree, picks
// top as the reference node and selects mac in the window's tree (which
// draws it).
inline void SelectBelowTop(CFixtureWindow &window, const QByteArray &top, const QByteArray &mac)
{
    window.m_tree = {StCompareMatchInfo(top, 2, mac, OK)};
    window.updateNetworkState();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    combo->setCurrentIndex(combo->findData(top));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == mac)
            found = *it;
    }
    QVERIFY(found);
    tree->setCurrentItem(found);
    QCOMPARE(window.GetMacAddressSelectTree(), mac);
}

// The window's workers run in a network namespace of the test's own (when
// root), its files in a private home; the window's own message boxes about
// the missing interface are closed.
inline bool PrepareWindowTest(QTemporaryDir &home)
{
    if (geteuid() == 0 && ::unshare(CLONE_NEWNET) != 0) {
        qWarning("unshare: %s", strerror(errno));
        return false;
    }
    return home.isValid() && UsePrivateHome(home.path());
}

#endif
