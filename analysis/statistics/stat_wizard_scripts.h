// Statistics-wizard entries that extension modules add: the wizard turns each into an entry of its
// statistic list when it is built.
#pragma once

#include <string>
#include <vector>

enum StatWizardScriptKind {
    kStatScriptOnePopulation = -3,
    kStatScriptTwoIndependent = -4,
    kStatScriptGroups = -5,
    kStatScriptPaired = -6,
    // A multiple-testing procedure: the function corrects the p-values of the statistic.
    kStatScriptFunctionCall = -7,
};

struct StatWizardScript {
    int kind = kStatScriptOnePopulation;
    std::string functionName;
    std::string name;
    std::string description; // "\r\n" line ends
    std::string script;      // surrounding blanks removed
    std::string extraArgs;
};

// The program-wide list in load order. Filled and read on the interface thread only.
std::vector<StatWizardScript>& StatWizardScripts();
// Appends an entry: the extension-module loader calls it for every module script whose window id is -7
// to -3; every wizard built afterwards offers it.
void RegisterWizardStatistic(int kind, std::string functionName, std::string name, std::string description,
                             std::string script, std::string extraArgs);
