#pragma once
// The outcome of an operation that can fail, above all of every file operation: its value, or
// a failure: a text that says in words what went wrong (shown in the message box, or checked by
// a test) and, where callers must tell failures apart, its kind. Result<void> carries no value.
// A failing operation returns Failure(text):
//
//   Result<QStringList> readLines(const QString &path)
//   {
//       ...
//       if (!file.open(QIODevice::ReadOnly))
//           return Failure(path + " cannot be read");
//       return lines;
//   }
//
// An operation whose callers act differently on different failures names the kinds in an enum
// of its own, takes it as the result's second parameter and returns Failure(kind, text):
//
//   enum class SaveFailure { Taken, Failed };
//   Result<void, SaveFailure> save(...)
//   {
//       ...
//       return Failure(SaveFailure::Taken, target + " exists");
//   }
//   if (const auto saved = save(...); saved.kind() == SaveFailure::Taken)
//       ...
//
// A result is never dropped unread: a caller that has no use for it says so, with (void) and
// a comment why.
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// The one kind of failure of an operation whose callers need not tell failures apart.
enum class AnyFailure { Failed };

// What went wrong, in words (never empty), and its kind.
template <class Kind = AnyFailure> struct Failure {
    explicit Failure(QString text) requires std::is_same_v<Kind, AnyFailure>
        : Failure(AnyFailure::Failed, std::move(text))
    {
    }
    Failure(Kind kind, QString text)
        : kind(kind), error(text.isEmpty() ? QStringLiteral("failed") : std::move(text))
    {
    }
    Kind kind;
    QString error;
};

template <class T, class Kind = AnyFailure> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure<Kind> failure) : m_kind(failure.kind), m_error(std::move(failure.error)) {}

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
    // Which kind of failure it is; none when ok().
    std::optional<Kind> kind() const { return ok() ? std::nullopt : std::optional<Kind>(m_kind); }
    // The failure, to be passed on as it is; only when !ok().
    Failure<Kind> failure() const { return Failure<Kind>(m_kind, m_error); }

private:
    std::optional<T> m_value;
    Kind m_kind{};
    QString m_error;
};

template <class Kind> class [[nodiscard]] Result<void, Kind>
{
public:
    Result() = default; // done
    Result(Failure<Kind> failure) : m_kind(failure.kind), m_error(std::move(failure.error)) {}

    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }
    std::optional<Kind> kind() const { return ok() ? std::nullopt : std::optional<Kind>(m_kind); }
    Failure<Kind> failure() const { return Failure<Kind>(m_kind, m_error); }

private:
    Kind m_kind{};
    QString m_error;
};
