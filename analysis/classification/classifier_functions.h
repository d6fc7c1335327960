// The classifier script functions: five train a classifier of one kind and store it in a classifier file,
// six read a classifier file and apply it. They share the session's current classifier with the
// workbench's commands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "script/core/function.h"

class Classifier;

namespace script {

class FunctionTable;

// The session's current classifier as it is, or none.
std::shared_ptr<Classifier> CurrentClassifier(SessionReader& session);
// The classifier a file names: the current one when its file name is the name (or the name is empty) and
// its file is as it was read, else the file read and made the current classifier. Either way its keys are
// matched against the session's data as they are at this call, as a new process would match them. None
// when there is no such classifier or the file cannot be opened; a file that opens but does not read back
// (or holds a kind this program does not know) raises a KError naming the file, and a classifier whose keys
// the data lack entirely raises string 184.
std::shared_ptr<Classifier> FetchClassifier(SessionReader& session, const std::string& name);

// The training functions: grouping, subset, layer and reduction in common, the kind's own parameters after.
// Asked before a file is written: returns when it may be, raises a KError when not.
using ClassifierTrustCheck = std::function<void(const std::string& action)>;

class CreateClassif : public SessionReaderFunction {
public:
    CreateClassif(SessionReader* session, const char* name, const char* help);
    // Programs that came with a file just opened write a classifier file only once the person agrees.
    void SetTrustCheck(ClassifierTrustCheck check) { trust_ = std::move(check); }
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    // The classifier of the kind from the orientation and the kind's arguments (from position 5).
    virtual std::unique_ptr<Classifier> MakeClassifier(bool row, ArgumentList& arguments) = 0;

private:
    ClassifierTrustCheck trust_;
};

class CreateKnnClassif : public CreateClassif {
public:
    explicit CreateKnnClassif(SessionReader* session);

protected:
    std::unique_ptr<Classifier> MakeClassifier(bool row, ArgumentList& arguments) override;
};

class CreateNeuralClassif : public CreateClassif {
public:
    explicit CreateNeuralClassif(SessionReader* session);

protected:
    std::unique_ptr<Classifier> MakeClassifier(bool row, ArgumentList& arguments) override;
};

// kind: 0 linear, 1 polynomial, 2 radial basis function.
class CreateSvmClassif : public CreateClassif {
public:
    CreateSvmClassif(SessionReader* session, unsigned kind, const char* name, const char* help);

protected:
    std::unique_ptr<Classifier> MakeClassifier(bool row, ArgumentList& arguments) override;

private:
    unsigned kind_;
};

class CreateLinearClassif : public CreateSvmClassif {
public:
    explicit CreateLinearClassif(SessionReader* session);
};
class CreatePolynomClassif : public CreateSvmClassif {
public:
    explicit CreatePolynomClassif(SessionReader* session);
};
class CreateRbfSvm : public CreateSvmClassif {
public:
    explicit CreateRbfSvm(SessionReader* session);
};

class KCountGroupsClassif : public SessionReaderFunction {
public:
    explicit KCountGroupsClassif(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KGetGroupNameClassif : public SessionReaderFunction {
public:
    explicit KGetGroupNameClassif(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KGetGroupNrClassif : public SessionReaderFunction {
public:
    explicit KGetGroupNrClassif(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KCurveGroupsClassif : public SessionReaderFunction {
public:
    explicit KCurveGroupsClassif(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KMaxGroupsClassif : public SessionReaderFunction {
public:
    explicit KMaxGroupsClassif(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KGroupsClassif : public SessionReaderFunction {
public:
    explicit KGroupsClassif(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Block "Classifiers" of the built-in table, in its order.
void RegisterClassifierFunctions(FunctionTable& table, SessionReader* session,
                                 const ClassifierTrustCheck& trust = {});

} // namespace script

// The classifier kinds of the classification engine (k-nearest neighbour, and the support vector machines
// and the network once their makers are present); once per process.
void RegisterClassifierKinds();
