#pragma once

// A thin layer over the Firebird client's object interface
// (firebird/Interface.h): the baselines and the data generator talk to the
// database through it, without Qt in between.

#include <firebird/Interface.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fb {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

Firebird::IMaster *master();

// Runs fn with a throwing status wrapper; a Firebird error becomes fb::Error
// carrying the client's text.
class Status
{
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *operator->() { return &m_wrapper; }
    Firebird::ThrowStatusWrapper *get() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

[[noreturn]] void rethrow(const Firebird::FbException &e);

class Transaction;

// Values of one statement's input (or output) message, laid out by the
// statement's own metadata. Parameters are numbered from 0.
class Message
{
public:
    Message() = default;
    explicit Message(Firebird::IMessageMetadata *metadata);
    ~Message();
    Message(Message &&other) noexcept;
    Message &operator=(Message &&other) noexcept;
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;

    Firebird::IMessageMetadata *metadata() const { return m_metadata; }
    unsigned char *buffer() { return m_buffer.data(); }
    unsigned count() const;

    void setNull(unsigned index);
    void setInt(unsigned index, int32_t value);
    void setDate(unsigned index, int year, int month, int day);
    void setText(unsigned index, std::string_view utf8);
    void setBlob(unsigned index, const ISC_QUAD &id);

    bool isNull(unsigned index) const;
    int32_t getInt(unsigned index) const;
    ISC_QUAD getBlob(unsigned index) const;

private:
    unsigned char *field(unsigned index, unsigned type) ;
    const unsigned char *field(unsigned index, unsigned type) const;
    void markNotNull(unsigned index);

    Firebird::IMessageMetadata *m_metadata = nullptr;
    std::vector<unsigned char> m_buffer;
};

class Database
{
public:
    // Attaches with the connection character set UTF8, as the program does.
    explicit Database(const std::string &path, const std::string &user = "SYSDBA",
                      const std::string &password = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Firebird::IAttachment *attachment() { return m_attachment; }
    // Executes a statement without parameters in its own transaction.
    void executeImmediate(const std::string &sql);

private:
    Firebird::IAttachment *m_attachment = nullptr;
};

class Transaction
{
public:
    // Write: the client's default (read-write, snapshot, wait). ReadSnapshot:
    // read-only snapshot without waiting, what the program reads with.
    enum class Kind { Write, ReadSnapshot };

    explicit Transaction(Database &database, Kind kind = Kind::Write);
    ~Transaction(); // rolls back what was not committed
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void commitRetaining();
    Firebird::ITransaction *get() { return m_transaction; }
    Database &database() { return m_database; }

private:
    Database &m_database;
    Firebird::ITransaction *m_transaction = nullptr;
};

class Statement
{
public:
    Statement(Transaction &transaction, const std::string &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Message &input() { return m_input; }
    Message &output() { return m_output; }

    // Runs a statement that returns at most one row (INSERT ... RETURNING,
    // or no row at all) into output().
    void execute(Transaction &transaction);
    // Opens a cursor; fetch() fills output() and answers false at the end.
    void open(Transaction &transaction);
    bool fetch();
    void closeCursor();

    // Opens a cursor and copies every row into rows, as a program would
    // hold them: each column's bytes (a text without its length word, a
    // blob's whole content), nothing converted. Returns the row count.
    using Row = std::vector<std::string>;
    long long fetchAll(Transaction &transaction, std::vector<Row> &rows);

private:
    Firebird::IStatement *m_statement = nullptr;
    Firebird::IResultSet *m_cursor = nullptr;
    Message m_input;
    Message m_output;
};

// A new blob written from memory in segments of segmentSize bytes.
ISC_QUAD writeBlob(Transaction &transaction, const char *data, size_t size, size_t segmentSize = 65535);

class BlobWriter
{
public:
    explicit BlobWriter(Transaction &transaction);
    ~BlobWriter();
    void write(const char *data, unsigned size);
    ISC_QUAD close();

private:
    Firebird::IBlob *m_blob = nullptr;
    ISC_QUAD m_id{};
};

class BlobReader
{
public:
    BlobReader(Transaction &transaction, ISC_QUAD id);
    ~BlobReader();
    // Reads the next segment (or part of it) into buffer; 0 at the end.
    unsigned read(char *buffer, unsigned capacity);

private:
    Firebird::IBlob *m_blob = nullptr;
};

} // namespace fb
