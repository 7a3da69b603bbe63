#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

// Every error a handler lets through carries the text the default error
// report shows: the database client's, the file layer's or a conversion's.
class AppError : public std::exception
{
public:
    // systemError: the operating system's errno behind the error, 0 if none.
    explicit AppError(QString text, int systemError = 0)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8())
        , m_systemError(systemError)
    {
    }
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    int systemError() const noexcept { return m_systemError; }

private:
    QString m_text;
    QByteArray m_utf8;
    int m_systemError = 0;
};

// A database error carries the client's status codes beside its text, so
// the program decides by code (unique key, lost attachment, update
// conflict), never by the wording of a message.
class DatabaseError : public AppError
{
public:
    explicit DatabaseError(QString text, QList<qint64> codes = {}, int systemError = 0)
        : AppError(std::move(text), systemError)
        , m_codes(std::move(codes))
    {
    }
    const QList<qint64> &codes() const noexcept { return m_codes; }
    bool hasCode(qint64 code) const noexcept { return m_codes.contains(code); }

private:
    QList<qint64> m_codes;
};

class FileError : public AppError
{
public:
    using AppError::AppError;
};

class ConversionError : public AppError
{
public:
    using AppError::AppError;
};
