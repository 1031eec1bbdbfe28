#pragma once
// The part of libpq's C interface the PostgreSQL back end calls, declared
// here from libpq's documented interface instead of taken from its header:
// the library is only loaded at run time, and the installed header (one
// architecture's, with that machine's integer sizes) must not decide the
// device build. Nothing here is defined; the back end binds each name by
// dlsym into its own pointer.

extern "C" {

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// The connection states the back end tells apart (values of libpq's ABI).
typedef enum { CONNECTION_OK = 0, CONNECTION_BAD = 1 } ConnStatusType;

// The result states the back end tells apart (values of libpq's ABI).
typedef enum { PGRES_EMPTY_QUERY = 0, PGRES_COMMAND_OK = 1, PGRES_TUPLES_OK = 2 } ExecStatusType;

typedef void (*PQnoticeProcessor)(void* arg, const char* message);

PGconn* PQconnectdb(const char* conninfo);
ConnStatusType PQstatus(const PGconn* conn);
PGresult* PQexec(PGconn* conn, const char* query);
char* PQcmdTuples(PGresult* res);
ExecStatusType PQresultStatus(const PGresult* res);
char* PQerrorMessage(const PGconn* conn);
int PQntuples(const PGresult* res);
int PQnfields(const PGresult* res);
char* PQfname(const PGresult* res, int field_num);
char* PQgetvalue(const PGresult* res, int tup_num, int field_num);
void PQclear(PGresult* res);
void PQfinish(PGconn* conn);
int PQgetisnull(const PGresult* res, int tup_num, int field_num);
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg);

}  // extern "C"
