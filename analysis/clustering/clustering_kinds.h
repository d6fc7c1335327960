// The view kinds of the clustering results: "Main" (0, the dendrogram of the matrix window) and
// "Partitioning" (3), with the factories of their result parts, so that a session without windows
// (the headless runner) reads them from a document as the workbench does. The windows belong to the
// workbench, which adds them to these kinds.
#pragma once

// Registers the kinds once; a kind registered before is kept.
void RegisterClusteringViewKinds();
