#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Every error a handler lets through carries the text the default error
// report shows: the database client's, the file layer's or a conversion's.
class AppError : public std::exception
{
public:
    explicit AppError(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8())
    {
    }
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

class DatabaseError : public AppError
{
public:
    using AppError::AppError;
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
