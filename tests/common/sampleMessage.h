#pragma once
// The sample message the tests send and store: 19 payload fields from "Bob" at 127.0.0.1,
// urgent, with Telephoned and Manual Fax ticked and a two-line text.
#include <QStringList>

namespace testSupport
{
inline QStringList sampleFields()
{
    return {"Bob",
            "127.0.0.1",
            "1",
            "0",
            "Budget",
            "Carl",
            "Acme",
            "A-17",
            "555-1234",
            "12",
            "555-9999",
            "1",
            "0",
            "0",
            "0",
            "0",
            "0",
            "1",
            "Line one\r\nLine two"};
}
} // namespace testSupport
