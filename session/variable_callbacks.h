// The session's register and release callbacks of layer, subset, grouping and profile variables.
#pragma once

#include "script/core/variable_info.h"

namespace session {

// Only pointers to the session are held below, so a forward declaration is enough and users of
// this header need not include the session's own.
class Session;

// Each forwards to one operation of the session it was made for.
class KRegisterLayerImpl : public script::KRegisterVariableImpl {
public:
    explicit KRegisterLayerImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    // Borrowed, not owned: no destructor here deletes it, so the session must outlive the
    // callback.
    Session* session_;
};

// Release callbacks derive from the same base as the register ones and share their call signature,
// so whoever holds one through the base cannot tell the direction from its type.
class KReleaseLayerImpl : public script::KRegisterVariableImpl {
public:
    explicit KReleaseLayerImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    Session* session_;
};

class KRegisterSubsetImpl : public script::KRegisterVariableImpl {
public:
    explicit KRegisterSubsetImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    Session* session_;
};

class KReleaseSubsetImpl : public script::KRegisterVariableImpl {
public:
    explicit KReleaseSubsetImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    Session* session_;
};

// The grouping kind has a register callback alone; layers, subsets and curves each have a register
// and release pair.
class KRegisterGroupImpl : public script::KRegisterVariableImpl {
public:
    explicit KRegisterGroupImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    Session* session_;
};

// Curve is the code's word for the profile variables.
class KRegisterCurveImpl : public script::KRegisterVariableImpl {
public:
    explicit KRegisterCurveImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    Session* session_;
};

class KReleaseCurveImpl : public script::KRegisterVariableImpl {
public:
    explicit KReleaseCurveImpl(Session* session) : session_(session) {}
    void operator()(script::VariableRecord& variable) override;

private:
    Session* session_;
};

} // namespace session
