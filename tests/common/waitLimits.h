#pragma once
// Read ahead of every test source: the first header of the tests' precompiled header. A test
// that waits with QTRY_* goes on as soon as its condition holds, so the limit of the wait only
// ends a wait for something that never comes. Qt's five seconds are less than a machine busy with
// other tests may take to map, frame and paint a window or to finish a write: the limit here is
// four times that.
#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
