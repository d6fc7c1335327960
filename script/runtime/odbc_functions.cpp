// The script type ODBC and its fifteen functions over the connection value.
#include "script/runtime/odbc_functions.h"

#include <mutex>
#include <ostream>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"

namespace script {

// Lets scripts open a database, walk through its records and run SQL through a connection object
// held in a script variable. The function objects take that variable as their first argument, pass
// the call on to Tvql_internal_odbc and write its answer into the result. State such as the
// current record or the last error is kept by the connection value and not here, so a script has
// to open before it reads. Opening a new connection and executing SQL on an open one first go
// through a trust check whose text has the password masked. A null value prints as nothing.
std::ostream& KODBC::PrintValue(std::ostream& os, const void* value) const {
    if (value) static_cast<const quon::Tvql_internal_odbc*>(value)->Print(os);
    return os;
}

// May be called as often as needed: call_once lets one caller register while others wait for it.
// Should the registration throw, the flag stays unset and the next call tries again.
void RegisterOdbcType() {
    static std::once_flag once;
    std::call_once(once, [] { TypeRegistry::Root().Register(std::make_shared<KODBC>(), 2)->Registered(); });
}

namespace {

using quon::Tvql_internal_odbc;

// Registers the type before asking for its reference type, so function objects can be built
// without the caller having called RegisterOdbcType first.
const KType* OdbcRef() {
    RegisterOdbcType();
    return GetRefType<Tvql_internal_odbc>();
}

// Puts the connection in as argument 0, which is why the parameters of derived classes count from
// 1 in their Compute methods.
class OdbcFunction : public KFunction {
protected:
    OdbcFunction(std::string name, std::string help, int flags)
        : KFunction(std::move(name), std::move(help), flags) {
        AddParameter(OdbcRef(), "db", true, true);
    }
    // Called by the derived constructors after their parameters have been added.
    void Categorise() { rt::AddCategories(*this, {kCategoryODBC}); }
};

// Opening a connection reaches outside the session (a database server, a file); the action names the
// connection with its password masked.
class ODBCOpenFunction : public OdbcFunction {
protected:
    ODBCOpenFunction(std::string name, std::string help, bool bulk, TrustCheck trust)
        : OdbcFunction(std::move(name), std::move(help), 0), bulk_(bulk), trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "dbase");
        AddParameter(GetRefType<std::string>(), "table");
        // Only the bulk form has a fourth argument, so "OdbcOpen" takes three and "OdbcOpenBulk"
        // four.
        if (bulk_) AddParameter(GetType<int>(), "maxlen");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        const std::string& dbase = rt::Arg<std::string>(a, 1);
        const std::string& table = rt::Arg<std::string>(a, 2);
        // Argument 3 may be read only when the constructor declared it; the plain form passes 0 to
        // Open instead.
        const int maxlen = bulk_ ? rt::Arg<int>(a, 3) : 0;
        int& r = rt::Result<int>(result);
        // The question is put before Open and only while the value has no connection. MaskPassword
        // is applied to the connection text first, so the password does not show up in the
        // question.
        if (!db.IsConnected())
            rt::Require(trust_,
                        ArgString(LoadResString(kStrTrustConnectDatabase)).Arg(Tvql_internal_odbc::MaskPassword(dbase)).Text());
        r = db.Open(dbase, table, bulk_, maxlen) ? 1 : 0;
    }

private:
    bool bulk_;
    TrustCheck trust_;
};

// Fixes bulk_ to false; the trust check is moved on to the base, which keeps it.
class ODBCOpen : public ODBCOpenFunction {
public:
    explicit ODBCOpen(TrustCheck trust)
        : ODBCOpenFunction("OdbcOpen", "opens an ODBC connection", false, std::move(trust)) {}
};

class ODBCOpenBulk : public ODBCOpenFunction {
public:
    explicit ODBCOpenBulk(TrustCheck trust)
        : ODBCOpenFunction("OdbcOpenBulk", "opens an ODBC connection in bulk fetch mode", true,
                           std::move(trust)) {}
};

// The functions that take the value alone and answer an integer of one of its operations.
template <int (Tvql_internal_odbc::*Operation)()> class OdbcIntFunction : public OdbcFunction {
public:
    OdbcIntFunction(std::string name, std::string help, int flags)
        : OdbcFunction(std::move(name), std::move(help), flags) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        int& r = rt::Result<int>(result);
        // The operation is a template argument, so each one makes a class of its own with the call
        // fixed at compile time. It must be a non-const member that takes nothing and returns int.
        r = (db.*Operation)();
    }
};

// Free functions like this one adapt methods for OdbcQueryFunction. A pointer to a const method,
// or to one with another return type, would not match the member pointer that OdbcIntFunction
// takes.
int CountTables(Tvql_internal_odbc& db) {
    return db.TableCount();
}
int CountFields(Tvql_internal_odbc& db) {
    return db.FieldCount();
}
// Whatever IsEnd returns is converted to the int that scripts receive.
int TestEnd(Tvql_internal_odbc& db) {
    return db.IsEnd();
}

// The counterpart of OdbcIntFunction for queries given as free functions. It passes no flags
// argument and hands 0 to the base.
template <int (*Query)(Tvql_internal_odbc&)> class OdbcQueryFunction : public OdbcFunction {
public:
    OdbcQueryFunction(std::string name, std::string help)
        : OdbcFunction(std::move(name), std::move(help), 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        rt::Result<int>(result) = Query(db);
    }
};

class ODBCGetTableName : public OdbcFunction {
public:
    ODBCGetTableName()
        : OdbcFunction("OdbcGetTableName", "Returns the name of a tables or query in the database", 0) {
        SetReturnType<std::string>();
        AddParameter(GetType<int>(), "nr");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        const int nr = rt::Arg<int>(a, 1);
        // The table number goes to TableName as the script gave it, unlike the field numbers
        // below, which are lowered by one.
        rt::Result<std::string>(result) = db.TableName(nr);
    }
};

class ODBCGetFieldInfo : public OdbcFunction {
public:
    ODBCGetFieldInfo()
        : OdbcFunction("OdbcGetFieldInfo", "Returns the name and type of a field in the table", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "fieldnr");
        AddParameter(GetRefType<std::string>(), "name", true, false);
        AddParameter(GetRefType<std::string>(), "type", true, false);
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        const int fieldnr = rt::Arg<int>(a, 1);
        std::string& name = rt::Arg<std::string>(a, 2);
        std::string& type = rt::Arg<std::string>(a, 3);
        int& r = rt::Result<int>(result);
        // Scripts count fields from 1 and the connection from 0, so field 1 is asked for as 0.
        // Name and type are filled in by FieldInfo, whose answer becomes the result.
        r = db.FieldInfo(fieldnr - 1, name, type);
    }
};

class ODBCGetString : public OdbcFunction {
public:
    ODBCGetString() : OdbcFunction("OdbcGetString", "Gets a field from the current record", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "fieldnr");
        AddParameter(GetRefType<std::string>(), "text", true, false);
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        const int fieldnr = rt::Arg<int>(a, 1);
        std::string& text = rt::Arg<std::string>(a, 2);
        int& r = rt::Result<int>(result);
        // GetValue has to run before Value(), which holds the text it fetched. Script field 3 is
        // read as index 2.
        r = db.GetValue(fieldnr - 1);
        // Only an answer of 1 delivers text. With another answer the variable is emptied, so text
        // from an earlier record cannot be taken for this one.
        text = r == 1 ? db.Value() : std::string();
    }
};

class ODBCExecSQL : public OdbcFunction {
public:
    explicit ODBCExecSQL(TrustCheck trust)
        : OdbcFunction("OdbcExecSQL", "Executes an SQL command in the database", 2),
          trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "cmd");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        const std::string& cmd = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        // On an open connection the question is put again for each command, naming the connection
        // with its password masked. Without a connection there is nothing to name, and ExecuteSql
        // alone decides the answer.
        if (db.IsConnected())
            rt::Require(trust_, ArgString(LoadResString(kStrTrustChangeDatabase))
                                    .Arg(Tvql_internal_odbc::MaskPassword(db.ConnectionText()))
                                    .Text());
        r = db.ExecuteSql(cmd);
    }

private:
    TrustCheck trust_;
};

// Takes the connection as const and reads the text it keeps, so asking for the error does not run
// a database operation from here.
class ODBCgetlasterror : public OdbcFunction {
public:
    ODBCgetlasterror() : OdbcFunction("OdbcGetLastError", "Returns the most recent ODBC error", 0) {
        SetReturnType<std::string>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_odbc& db = rt::Arg<Tvql_internal_odbc>(a, 0);
        rt::Result<std::string>(result) = db.ErrorText();
    }
};

} // namespace

// The names scripts use are given here for the template-based functions, while the others carry
// theirs in their constructors. The open functions and "OdbcExecSQL" each keep a copy of the trust
// check. A new operation that is a plain int method fits OdbcIntFunction; others need a small free
// function and OdbcQueryFunction.
void RegisterOdbcFunctions(FunctionTable& t, const TrustCheck& trust) {
    using Db = Tvql_internal_odbc;
    t.Add(std::make_shared<ODBCOpen>(trust));
    t.Add(std::make_shared<ODBCOpenBulk>(trust));
    t.Add(std::make_shared<OdbcIntFunction<&Db::Close>>("OdbcClose", "Closes an ODBC connection", 0));
    t.Add(std::make_shared<OdbcQueryFunction<&CountTables>>(
        "OdbcGetTableCount", "Returns the number of tables & queries in the database"));
    t.Add(std::make_shared<ODBCGetTableName>());
    t.Add(std::make_shared<OdbcQueryFunction<&CountFields>>("OdbcGetFieldCount",
                                                            "Returns the number of fields in the table"));
    t.Add(std::make_shared<ODBCGetFieldInfo>());
    t.Add(std::make_shared<ODBCGetString>());
    t.Add(std::make_shared<OdbcIntFunction<&Db::NextRecord>>("OdbcNextRecord",
                                                             "Jumps to the next record in the table", 0));
    t.Add(std::make_shared<OdbcQueryFunction<&TestEnd>>("OdbcIsEnd",
                                                        "Returns true if the end of the table is reached"));
    t.Add(std::make_shared<ODBCExecSQL>(trust));
    t.Add(std::make_shared<OdbcIntFunction<&Db::BeginTrans>>("OdbcTransactBegin", "Starts an SQL transaction",
                                                             0));
    t.Add(std::make_shared<OdbcIntFunction<&Db::CommitTrans>>("OdbcTransactCommit",
                                                              "Executes an SQL transaction", 2));
    t.Add(std::make_shared<OdbcIntFunction<&Db::Rollback>>("OdbcTransactRollback",
                                                           "Cancels an SQL transaction", 2));
    t.Add(std::make_shared<ODBCgetlasterror>());
}

} // namespace script
