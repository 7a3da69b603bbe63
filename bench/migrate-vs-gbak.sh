#!/bin/bash
# Times fumikura-admin migrate of a generated older database (SJIS_0208,
# generators + triggers, date texts, clear-text passwords; DOCUMENTS small
# stored files) against gbak backup + restore of the same database, in one
# run, embedded. Prints both times and their ratio; asserts nothing.
#   bench/migrate-vs-gbak.sh [DOCUMENTS]     (default 10000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUMIKURA_BUILD:-$root/build}
documents=${1:-10000}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$build" fumikura-admin > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
old=$work/older.fdb

# The older database, as the fixtures of the tests make it, filled in one
# EXECUTE BLOCK: stored files of 1-8 KB, three keywords each, a CR LF text
# block, a note per ten documents, twenty users.
cat > "$work/make.sql" <<SQL
SET SQL DIALECT 3;
CREATE DATABASE '$old' PAGE_SIZE 16384 DEFAULT CHARACTER SET SJIS_0208;
CREATE GENERATOR GEN_DOCUMENTS_ID;
CREATE GENERATOR GEN_KEY_WORDS_NO;
CREATE GENERATOR GEN_MEMO_NO;
CREATE TABLE DOCUMENTS (ID INTEGER NOT NULL PRIMARY KEY, REGISTERED_DATE VARCHAR(10), ADDRESS_OF_FILE VARCHAR(255),
  FILE_NAME VARCHAR(255), USER_NAME VARCHAR(50), DATA_FILE BLOB SUB_TYPE 0, DATA_CODE VARCHAR(10), TS VARCHAR(10),
  TEXT_FILE BLOB SUB_TYPE 1, SECRET CHAR(1) DEFAULT '0', INOUT CHAR(1) DEFAULT '1');
CREATE TABLE KEY_WORDS (KEYWORD_NO INTEGER NOT NULL PRIMARY KEY, ID INTEGER, KEY_WORD VARCHAR(100),
  USER_NAME VARCHAR(50), TS VARCHAR(10));
CREATE TABLE USER_REGISTRY (USER_NAME CHAR(20) NOT NULL, USER_PASSWORD VARCHAR(20), NAME VARCHAR(40), TS VARCHAR(10),
  USER_LOG_IN CHAR(1) DEFAULT '0');
CREATE TABLE MEMO (INPUTNO INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(200), MEMO BLOB SUB_TYPE 1,
  USER_NAME VARCHAR(50), TS VARCHAR(10));
SET TERM ^ ;
CREATE TRIGGER DOCUMENTS_BI FOR DOCUMENTS BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_DOCUMENTS_ID, 1); END^
CREATE TRIGGER KEY_WORDS_BI FOR KEY_WORDS BEFORE INSERT AS
BEGIN IF (NEW.KEYWORD_NO IS NULL) THEN NEW.KEYWORD_NO = GEN_ID(GEN_KEY_WORDS_NO, 1); END^
CREATE TRIGGER MEMO_BI FOR MEMO BEFORE INSERT AS
BEGIN IF (NEW.INPUTNO IS NULL) THEN NEW.INPUTNO = GEN_ID(GEN_MEMO_NO, 1); END^
SET TERM ; ^
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE i INTEGER = 1;
DECLARE d VARCHAR(10);
BEGIN
  WHILE (i <= 20) DO BEGIN
    INSERT INTO USER_REGISTRY (USER_NAME, USER_PASSWORD, NAME, TS) VALUES ('user' || :i, 'pw' || :i, '利用者①' || :i, '2019/04/01');
    i = i + 1;
  END
  i = 1;
  WHILE (i <= $documents) DO BEGIN
    d = '20' || lpad(10 + mod(:i, 10), 2, '0') || '/' || lpad(1 + mod(:i, 12), 2, '0') || '/' || lpad(1 + mod(:i, 28), 2, '0');
    INSERT INTO DOCUMENTS (REGISTERED_DATE, ADDRESS_OF_FILE, FILE_NAME, USER_NAME, DATA_FILE, DATA_CODE, TS, TEXT_FILE)
      VALUES (:d, 'C:\\文書\\報告' || :i || '.doc', '報告' || :i || '.doc', 'user' || (1 + mod(:i, 20)),
              CAST(RPAD(:i || '-', 1024 + MOD(:i * 37, 7168), 'abcdefghijklmnopqrstuvwxyz0123456789') AS BLOB SUB_TYPE 0),
              'code', :d, '一行目①' || ASCII_CHAR(13) || ASCII_CHAR(10) || '二行目～' || :i);
    INSERT INTO KEY_WORDS (ID, KEY_WORD, USER_NAME, TS) VALUES (:i, '見積～' || mod(:i, 100), 'user1', :d);
    INSERT INTO KEY_WORDS (ID, KEY_WORD, USER_NAME, TS) VALUES (:i, '①～－' || mod(:i, 7), 'user1', :d);
    INSERT INTO KEY_WORDS (ID, KEY_WORD, USER_NAME, TS) VALUES (:i, '契約' || :i, 'user1', :d);
    IF (MOD(:i, 10) = 0) THEN
      INSERT INTO MEMO (TITLE, MEMO, USER_NAME, TS)
        VALUES ('お知らせ①' || :i || '　', '本文㈱' || ASCII_CHAR(13) || ASCII_CHAR(10) || '～　', 'user1', :d);
    i = i + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
iconv -f UTF-8 -t CP932 "$work/make.sql" > "$work/make-932.sql"
echo "generating an older database of $documents documents ..."
isql-fb -user SYSDBA -ch SJIS_0208 -q -bail -i "$work/make-932.sql"

now() { date +%s.%N; }

# The program's migration, then the engine's backup + restore of the same
# database, one after the other on the same machine.
t0=$(now)
ISC_USER=SYSDBA "$build/fumikura-admin" migrate "$old" "$work/migrated.fdb" > "$work/migrate.log"
t1=$(now)
gbak -user SYSDBA -b "$old" "$work/older.fbk"
gbak -user SYSDBA -c "$work/older.fbk" "$work/restored.fdb"
t2=$(now)

grep -E "^  (USER_REGISTRY|DOCUMENTS|KEY_WORDS|MEMO):|^Done" "$work/migrate.log"
awk -v t0="$t0" -v t1="$t1" -v t2="$t2" -v n="$documents" 'BEGIN {
    m = t1 - t0; g = t2 - t1
    printf "documents %d: migrate %.2f s, gbak backup + restore %.2f s, ratio %.2fx\n", n, m, g, m / g }'
