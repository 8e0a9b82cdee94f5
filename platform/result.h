#pragma once
// The outcome of an operation that can fail, above all of every file operation: its value, or
// a text that says in words what went wrong (shown in the message box, or checked by a test).
// Result<void> carries no value. A failing operation returns Failure(text):
//
//   Result<QStringList> readLines(const QString &path)
//   {
//       ...
//       if (!file.open(QIODevice::ReadOnly))
//           return Failure(path + " cannot be read");
//       return lines;
//   }
#include <QString>

#include <optional>
#include <utility>

// What went wrong, in words (never empty).
struct Failure {
    explicit Failure(QString text) : error(text.isEmpty() ? QStringLiteral("failed") : std::move(text)) {}
    QString error;
};

template <class T> class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    // The value, or other when it failed.
    T valueOr(T other) const { return m_value ? *m_value : std::move(other); }
    // What went wrong; empty when ok().
    const QString &error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

template <> class Result<void>
{
public:
    Result() = default; // done
    Result(Failure failure) : m_error(std::move(failure.error)) {}

    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }

private:
    QString m_error;
};
