#pragma once
// The part of the MySQL/MariaDB client's C interface the MySQL back end
// calls, declared here from the client's documented interface instead of
// taken from its header: the library is only loaded at run time, and the
// installed header (one architecture's) must not decide the device build.
// Nothing here is defined; the back end binds each name by dlsym into its
// own pointer. Both clients (libmariadb.so.3, libmysqlclient.so.21) share
// these names, option numbers and error numbers.

extern "C" {

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;
typedef struct st_mysql_field MYSQL_FIELD;
typedef char** MYSQL_ROW;
typedef unsigned long long my_ulonglong;

// The options the back end sets (values of the clients' ABI).
enum mysql_option {
    MYSQL_OPT_CONNECT_TIMEOUT = 0,
    MYSQL_SET_CHARSET_NAME = 7,
    MYSQL_OPT_READ_TIMEOUT = 11,
    MYSQL_OPT_WRITE_TIMEOUT = 12,
};

// Client error numbers for a connection the server dropped.
enum {
    CR_SERVER_GONE_ERROR = 2006,
    CR_SERVER_LOST = 2013,
    CR_SERVER_LOST_EXTENDED = 2055,
};

MYSQL* mysql_init(MYSQL* mysql);
const char* mysql_error(MYSQL* mysql);
int mysql_options(MYSQL* mysql, enum mysql_option option, const void* arg);
MYSQL* mysql_real_connect(MYSQL* mysql, const char* host, const char* user, const char* passwd, const char* db,
                          unsigned int port, const char* unix_socket, unsigned long client_flag);
int mysql_query(MYSQL* mysql, const char* q);
int mysql_real_query(MYSQL* mysql, const char* q, unsigned long length);
int mysql_next_result(MYSQL* mysql);
my_ulonglong mysql_num_rows(MYSQL_RES* res);
unsigned int mysql_num_fields(MYSQL_RES* res);
MYSQL_ROW mysql_fetch_row(MYSQL_RES* result);
MYSQL_FIELD* mysql_fetch_field(MYSQL_RES* result);
my_ulonglong mysql_affected_rows(MYSQL* mysql);
MYSQL_RES* mysql_store_result(MYSQL* mysql);
void mysql_free_result(MYSQL_RES* result);
void mysql_close(MYSQL* sock);
unsigned int mysql_errno(MYSQL* mysql);
int mysql_ping(MYSQL* mysql);
unsigned int mysql_get_proto_info(MYSQL* mysql);

}  // extern "C"

// A field's name: the first member of the client's field record, a pointer
// to the name text, in both clients.
inline const char* zelMysqlFieldName(const MYSQL_FIELD* field) {
    return *reinterpret_cast<const char* const*>(field);
}
