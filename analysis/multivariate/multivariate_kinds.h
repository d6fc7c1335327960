// The view kinds of the multivariate results: "PCA" (1), "SOM" (2) and "Time Analysis" (4), with the
// factories of their result parts. Their windows belong to the workbench, which adds them.
#pragma once

// Registers the kinds once; a kind registered before (by the workbench, with its window) is kept.
void RegisterMultivariateViewKinds();
