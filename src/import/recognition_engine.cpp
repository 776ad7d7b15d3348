/*
 * Maps the recognition fields of a score source to an engine and back.
 */
#include "import/recognition_engine.h"

namespace import {

RecognitionEngine RecognitionEngine::for_source(const notation::ScoreSource& source) {
  if (source.recognition_engine && *source.recognition_engine == "geometric") return Geometric;
  if (source.handwritten) return Handwritten;
  return Printed;
}

void RecognitionEngine::store_in(notation::ScoreSource& source) const {
  switch (value) {
    case Geometric: source.recognition_engine = "geometric"; break;
    case Handwritten: source.handwritten = true; break;
    // Nothing to record: for_source falls back to Printed when neither field marks another engine.
    case Printed: break;
  }
}

}  // namespace import
