// Runs an action of the program that may open message boxes on the GUI
// thread, answering each with Return (its default button) as a user would,
// and returns their texts in order. A 20 ms timer of the nested event loops
// finds each box as soon as it is up.

#ifndef TZN_BOX_ANSWERS_H
#define TZN_BOX_ANSWERS_H

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

inline QStringList AnswerBoxesDuring(const std::function<void()> &action)
{
    QStringList texts;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&texts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start();
    action();
    return texts;
}

#endif // TZN_BOX_ANSWERS_H
