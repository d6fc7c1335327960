// The program-maker interface of the analysis dialogs: their answers as a script call and the result
// part they are about.
#pragma once

namespace session {
class KResultPart;
class SubsetLayer;
} // namespace session

namespace script {
class KProgram;
class VariableRecord;
} // namespace script

// The main frame asks the maker for the existing result, lets it write its call into the program that
// last calculated that result (or into a new one), records the undo actions and starts the
// calculation. The dialogs of clustering, partitioning and the multivariate analyses implement it.
class DataAnaProgramMaker {
public:
    DataAnaProgramMaker(int kind, bool onRows) : resultKind(kind), rows(onRows) {}
    virtual ~DataAnaProgramMaker() = default;

    // Writes the call into the program (empty, or the one to be replaced). The base writes nothing.
    virtual void MakeProgram(script::KProgram& program);
    // The result part of the maker's kind for the chosen subset, layer and direction. The base has none.
    virtual session::KResultPart* ExistingResult();

    // The registered type id of the result part; 0 for a maker without one.
    int resultKind;
    // Entries are the rows (true) or the columns.
    bool rows;
};

// A maker over a subset and a layer variable (the choosers of the analysis dialogs): its existing
// result is the pairing's part of the maker's kind and direction, made when missing.
class DataAnaMaker : public DataAnaProgramMaker {
public:
    DataAnaMaker(int kind, bool onRows) : DataAnaProgramMaker(kind, onRows) {}

    // "Accessing undefined reference!" when a choice is missing or holds no value of its type; none
    // when the session did not pair the two.
    session::KResultPart* ExistingResult() override;
    // The pairing of the chosen subset and layer, under the same checks; null when not paired.
    session::SubsetLayer* ChosenPairing() const;

    script::VariableRecord* subsetChoice = nullptr;
    script::VariableRecord* layerChoice = nullptr;
};
