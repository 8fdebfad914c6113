#pragma once
// The callback hub of the first database service's query interfaces: it
// relays each notification to the listener it concerns, and holds no
// connections. A query's notifications go to the query's own listener of
// that interface; a key's would go to the subscriber of that key, but
// nothing in this program subscribes, so they are dropped. Calls without a
// listener are dropped. The operations carry no meaning of their own here,
// so they are named by their position and arguments.
//
// Built by the service (CDbs), whose Init and Exit call the hub's, which do
// nothing.
#include <cstdint>

namespace Zeq::Ng::Database::Dbs::_Private {

class CDbsQuery;

// The handler an object names for the hub's fourth operation.
class IDbsPoolHandler
{
public:
    virtual void OnObjectValue(void* pObject, uint32_t uiValue) = 0;

protected:
    ~IDbsPoolHandler() = default;
};

class IDbsConnectionPool
{
public:
    virtual void OnKey1(uint32_t uiKey) = 0;
    virtual void OnKey2(uint32_t uiKey) = 0;
    virtual void OnKey3(uint32_t uiKey) = 0;
    // Called with the handler the object names; under the framework lock.
    virtual void OnObject(IDbsPoolHandler& handler, void* pObject, uint32_t uiValue) = 0;

protected:
    ~IDbsConnectionPool() = default;
};

class IDbsQueryFixedReader
{
public:
    virtual void OnFixed1(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument) = 0;
    virtual void OnFixed2(uint32_t uiValue, CDbsQuery* pQuery) = 0;
    virtual void OnFixed3(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiFirst, uint32_t uiSecond) = 0;

protected:
    ~IDbsQueryFixedReader() = default;
};

class IDbsQueryNonQuery
{
public:
    virtual void OnNonQuery1(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument) = 0;
    virtual void OnNonQuery2(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument) = 0;

protected:
    ~IDbsQueryNonQuery() = default;
};

class IDbsQueryReader
{
public:
    virtual void OnReader1(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument) = 0;
    virtual void OnReader2(uint32_t uiValue, CDbsQuery* pQuery) = 0;
    virtual void OnReader3(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiFirst, uint32_t uiSecond) = 0;
    virtual void OnReader4(uint32_t uiValue, CDbsQuery* pQuery) = 0;

protected:
    ~IDbsQueryReader() = default;
};

class IDbsQueryClosed
{
public:
    virtual void OnClosed(uint32_t uiValue, CDbsQuery* pQuery) = 0;

protected:
    ~IDbsQueryClosed() = default;
};

// A query names its own listeners, any of which may be null.
class CDbsQuery
{
public:
    IDbsQueryFixedReader* pFixedReader = nullptr;
    IDbsQueryNonQuery* pNonQuery = nullptr;
    IDbsQueryReader* pReader = nullptr;
    IDbsQueryClosed* pClosed = nullptr;
};

} // namespace Zeq::Ng::Database::Dbs::_Private

namespace Zeq::Ng::Database::Dbs {

class CConnectionPool final : public _Private::IDbsConnectionPool,
                              public _Private::IDbsQueryFixedReader,
                              public _Private::IDbsQueryNonQuery,
                              public _Private::IDbsQueryReader,
                              public _Private::IDbsQueryClosed
{
public:
    static CConnectionPool& GetInstance();

    void Init() { }
    void Exit() { }

    // Nothing subscribes to a key in this program: dropped.
    void OnKey1(uint32_t) override { }
    void OnKey2(uint32_t) override { }
    void OnKey3(uint32_t) override { }
    void OnObject(_Private::IDbsPoolHandler& handler, void* pObject, uint32_t uiValue) override;

    void OnFixed1(uint32_t uiValue, _Private::CDbsQuery* pQuery, uint32_t uiArgument) override;
    void OnFixed2(uint32_t uiValue, _Private::CDbsQuery* pQuery) override;
    void OnFixed3(uint32_t uiValue, _Private::CDbsQuery* pQuery, uint32_t uiFirst, uint32_t uiSecond) override;
    void OnNonQuery1(uint32_t uiValue, _Private::CDbsQuery* pQuery, uint32_t uiArgument) override;
    void OnNonQuery2(uint32_t uiValue, _Private::CDbsQuery* pQuery, uint32_t uiArgument) override;
    void OnReader1(uint32_t uiValue, _Private::CDbsQuery* pQuery, uint32_t uiArgument) override;
    void OnReader2(uint32_t uiValue, _Private::CDbsQuery* pQuery) override;
    void OnReader3(uint32_t uiValue, _Private::CDbsQuery* pQuery, uint32_t uiFirst, uint32_t uiSecond) override;
    void OnReader4(uint32_t uiValue, _Private::CDbsQuery* pQuery) override;
    void OnClosed(uint32_t uiValue, _Private::CDbsQuery* pQuery) override;
};

} // namespace Zeq::Ng::Database::Dbs
