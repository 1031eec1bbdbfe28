// The ODBC connection string: the fixed driver, the port after the host, and
// values that would otherwise end their attribute early wrapped in braces.
#include <gtest/gtest.h>

#include "db/internal/DB_ODBC.h"

using zel::db::DB_ODBC;

namespace {

TEST(OdbcConnectionString, BuildsTheDriverStringAndEscapesOnlyWhatNeedsIt) {
    struct Case {
        const char* host;
        int port;
        const char* database;
        const char* user;
        const char* password;
        const char* expected;
    };
    const Case cases[] = {
        {"10.0.0.5", 1433, "plant", "sa", "pw",
         "DRIVER={SQL Server};SERVER=10.0.0.5,1433;DATABASE=plant;UID=sa;PWD=pw"},
        {"srv", 0, "", "", "", "DRIVER={SQL Server};SERVER=srv,0;DATABASE=;UID=;PWD="},
        // Ordinary punctuation and inner blanks stay as they are.
        {"srv", 1433, "my db", "o'neil", "p@ss=w0rd!,",
         "DRIVER={SQL Server};SERVER=srv,1433;DATABASE=my db;UID=o'neil;PWD=p@ss=w0rd!,"},
        {"srv", 1433, "d", "u", "a;UID=admin",
         "DRIVER={SQL Server};SERVER=srv,1433;DATABASE=d;UID=u;PWD={a;UID=admin}"},
        {"srv", 1433, "d", "u", "x}y", "DRIVER={SQL Server};SERVER=srv,1433;DATABASE=d;UID=u;PWD={x}}y}"},
        {"srv", 1433, "d", "u", "{x", "DRIVER={SQL Server};SERVER=srv,1433;DATABASE=d;UID=u;PWD={{x}"},
        {"srv", 1433, "d", "u", "}", "DRIVER={SQL Server};SERVER=srv,1433;DATABASE=d;UID=u;PWD={}}}"},
        {"srv", 1433, " lead", "trail ", "\tpw",
         "DRIVER={SQL Server};SERVER=srv,1433;DATABASE={ lead};UID={trail };PWD={\tpw}"},
        // The host and its port are one value.
        {"h;x", 1433, "d", "u", "p", "DRIVER={SQL Server};SERVER={h;x,1433};DATABASE=d;UID=u;PWD=p"},
        {" srv", 1433, "d", "u", "p", "DRIVER={SQL Server};SERVER={ srv,1433};DATABASE=d;UID=u;PWD=p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DB_ODBC::connectionString(c.host, c.port, c.database, c.user, c.password), c.expected);
    }
}

}  // namespace
