// The dendrogram jobs of the background calculation framework: calculation, bootstrap, distance
// analysis and clip, each announcing its result to the main window when it was not stopped.
#pragma once

#include <cstdint>
#include <string>

#include "platform/messages.h"
#include "session/calculation.h"

class Dendrogram;

namespace clustering {

// What a result notice of a dendrogram job carries besides the part (the message's subject): the
// names of the pairing's subset and layer, for the receiver to find them (or to drop the notice when
// either is gone by then).
class PairingNotice : public platform::MessagePayload {
public:
    PairingNotice(std::string subsetName, std::string layerName)
        : subset(std::move(subsetName)), layer(std::move(layerName)) {}
    std::string subset;
    std::string layer;
};

} // namespace clustering

namespace thread {

// Run: step started, the job with a progress link to the interface, then the class's notice unless
// the run was stopped. Describe: "<name>(<subset>,<layer>)".
class DendrogramJob : public ResultCalculation {
public:
    DendrogramJob(session::CalculationInterface* owner, Dendrogram* part, const char* name,
                  std::uint32_t message);
    void Run() override;
    void Describe(session::CalcGuiElement& element) override;
    Dendrogram* Dendro() const;

protected:
    virtual void Job(const ProgressLink& link) = 0;

private:
    const char* name_;
    std::uint32_t message_;
};

class RowDendrCalc : public DendrogramJob {
public:
    RowDendrCalc(session::CalculationInterface* owner, Dendrogram* part);

protected:
    RowDendrCalc(session::CalculationInterface* owner, Dendrogram* part, std::uint32_t message);
    void Job(const ProgressLink& link) override;
};
class ColDendrCalc : public RowDendrCalc {
public:
    ColDendrCalc(session::CalculationInterface* owner, Dendrogram* part);
};

class RowBootstrapCalc : public DendrogramJob {
public:
    RowBootstrapCalc(std::int32_t simulations, session::CalculationInterface* owner, Dendrogram* part);

protected:
    RowBootstrapCalc(std::int32_t simulations, session::CalculationInterface* owner, Dendrogram* part,
                     std::uint32_t message);
    void Job(const ProgressLink& link) override;
    std::int32_t simulations_;
};
class ColBootstrapCalc : public RowBootstrapCalc {
public:
    ColBootstrapCalc(std::int32_t simulations, session::CalculationInterface* owner, Dendrogram* part);
};

// Both directions announce 10019, which the main window handles like 10018: it refreshes the
// profiles of the subset's main view.
class RowEuclidCalc : public DendrogramJob {
public:
    RowEuclidCalc(std::int32_t simulations, session::CalculationInterface* owner, Dendrogram* part);
    void Job(const ProgressLink& link) override;

private:
    std::int32_t simulations_;
};
class ColEuclidCalc : public RowEuclidCalc {
public:
    ColEuclidCalc(std::int32_t simulations, session::CalculationInterface* owner, Dendrogram* part);
};

// Collapses the part's tree by the threshold; uses no progress link.
class RowClipCalc : public DendrogramJob {
public:
    RowClipCalc(double percent, std::int32_t minimum, std::int32_t uncollapseFirst,
                session::CalculationInterface* owner, Dendrogram* part);
    void Job(const ProgressLink& link) override;

private:
    double percent_;
    std::int32_t minimum_;
    std::int32_t uncollapseFirst_;
};

} // namespace thread
