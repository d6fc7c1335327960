// The Classification menu: training the k-nearest-neighbour classifier at once and the neural network and
// the support vector machines in the background, the completion that follows every training, loading a
// classifier file and applying the current classifier to a layer and a subset.
#pragma once

#include <memory>

class Classifier;
namespace session {
class KSubsetAccess;
} // namespace session
namespace script {
class VariableRecord;
} // namespace script

namespace frame {

class CMainFrame;

enum ClassificationCommand : int {
    ID_KNN_CLASSIFIER = 701,
    ID_NEURAL_CLASSIFIER = 702,
    ID_SVM_CLASSIFIER = 703,
    ID_LOAD_CLASSIFICATION = 704,
    ID_CLASSIFY = 708,
};

// The handler of a finished background training (message 10031).
void InstallClassificationHandlers(CMainFrame& frame);
// Commands 701 to 704 and 708; false for another id.
bool HandleClassificationCommand(CMainFrame& frame, int id);

// The completion of a training: the notice, the risks, and on OK the classifier made current, saved when
// asked and its group profiles shown, one undo step. Cancel discards the classifier.
void CompleteClassification(CMainFrame& frame, std::unique_ptr<Classifier> classifier,
                            script::VariableRecord* layer, const session::KSubsetAccess& subset);

} // namespace frame
