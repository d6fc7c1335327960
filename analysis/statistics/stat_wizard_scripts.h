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
    // Calls the function named by the record; no script page.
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
