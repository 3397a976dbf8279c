#pragma once
// Qt's check macros (QVERIFY, QCOMPARE and the QTRY_ waits built on them)
// only log into a QTest run; under gtest a failed check would just end the
// test, which then passes. Included after <QTest>, this makes every failed
// check a gtest failure as well.
#include <QTest>
#include <gtest/gtest.h>

// A check's description as QTest takes it: text, or anything that converts to it.
inline const char* mantaroCheckText(const char* text)
{
    return text;
}

#undef QVERIFY
#define QVERIFY(statement)                                                                                             \
    do {                                                                                                               \
        if (!QTest::qVerify(!!(statement), #statement, "", __FILE__, __LINE__)) {                                      \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY(" #statement ")";                                           \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

#undef QVERIFY2
#define QVERIFY2(statement, description)                                                                               \
    do {                                                                                                               \
        if (!QTest::qVerify(!!(statement), #statement, mantaroCheckText(description), __FILE__, __LINE__)) {           \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY2(" #statement "): " << (description);                       \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

#undef QCOMPARE
#define QCOMPARE(actual, expected)                                                                                     \
    do {                                                                                                               \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) {                              \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QCOMPARE(" #actual ", " #expected ")";                              \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
