// Library results are plain ints beside enumerators of another type: compare
// them as ints so that a failure prints both numbers.
#ifndef AUD_COMPARE_H
#define AUD_COMPARE_H

#include <QtTest>

#define AUD_COMPARE(actual, expected) QCOMPARE(static_cast<long long>(actual), static_cast<long long>(expected))

#endif
