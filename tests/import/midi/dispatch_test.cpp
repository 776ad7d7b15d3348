// MIDI files through the import dispatch and the batch worker: read from
// disk by extension, titled after the file, saved into the library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "import/import_file.h"
#include "import/job.h"
#include "import/midi/smf_builder.h"
#include "storage/chart_file.h"
#include "support/scratch_dir.h"

namespace {

using import::ImportEvent;
using midi_fixture::Track;
using test_support::ScratchDir;

// The cast only changes how the bytes are viewed. The explicit size matters because MIDI data
// contains zero bytes, which would cut short a plain C string.
void write_bytes(const std::filesystem::path& path, const midi_fixture::Bytes& bytes) {
  test_support::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The first argument of each event is the wait since the event before it, so the three notes
// follow each other: 0 to 480, 480 to 960, 960 to 1440. At 480 ticks per quarter they fill exactly
// one 3/4 bar. The signature's 2 is a power of two, giving the denominator 4.
midi_fixture::Bytes song(std::string_view name = {}) {
  Track t;
  if (!name.empty()) t.name(0, name);
  t.time_signature(0, 3, 2).on(0, 60).off(480, 60).on(0, 64).off(480, 64).on(0, 67).off(480, 67).end();
  return midi_fixture::file(1, 480, {t});
}

import::ImportOutcome run(const std::filesystem::path& path) {
  import::CancelFlag cancel(false);
  return import::import_file(path, import::RecognitionEngine::Printed, cancel);
}

TEST(MidiDispatch, ReadsMidAndMidiFilesTitledAfterTheirName) {
  ScratchDir dir;
  // The mixed spellings check that case in the extension does not matter. "Waltz" must also come
  // out without its extension each time.
  for (const char* name : {"Waltz.mid", "Waltz.MIDI", "Waltz.Mid"}) {
    write_bytes(dir / name, song());
    auto imported = run(dir / name);
    ASSERT_TRUE(imported) << name << ": " << imported.error();
    EXPECT_EQ(imported->chart.title, "Waltz") << name;
    EXPECT_EQ(imported->chart.meter, "3/4");
    ASSERT_EQ(imported->chart.bars.size(), 1u);
    EXPECT_EQ(imported->chart.bars[0].notation.notes.size(), 3u);
    EXPECT_EQ(imported->warnings.front(),
              "MIDI has no standard chord symbols. Notes were imported. N.C. marks measures without chord symbols.");
  }
  // A track name wins over the file name; a name that is not UTF-8 gives "Score".
  write_bytes(dir / "named.mid", song("Tune"));
  EXPECT_EQ(run(dir / "named.mid")->chart.title, "Tune");
  // The byte 0xFF never occurs in valid UTF-8. The dot after it also ends the hex escape, which
  // would swallow a following hex digit.
  write_bytes(dir / "bad\xff.mid", song());
  EXPECT_EQ(run(dir / "bad\xff.mid")->chart.title, "Score");
  // The reader's refusals come back unchanged.
  write_bytes(dir / "drums.midi", midi_fixture::file(1, 480, {Track().on(0, 36, 90, 9).off(10, 36, 9).end()}));
  // The builder counts channels from 0, so its 9 is channel 10 in the message.
  EXPECT_EQ(run(dir / "drums.midi").error(),
            "Channel 10 contains percussion. Export the melodic parts without percussion.");
  // Only the four-byte chunk tag is present, so the header stops before its length field.
  write_bytes(dir / "short.mid", {'M', 'T', 'h', 'd'});
  EXPECT_EQ(run(dir / "short.mid").error(), "Missing standard MIDI header.");
}

TEST(MidiDispatch, TheBatchWorkerSavesTheChart) {
  // Input and library lie under separate folders, so a chart found in the library was put there by
  // the job.
  ScratchDir home, in;
  // The import tools folder lies in the data folder under HOME: none here.
  ASSERT_EQ(::setenv("HOME", home.path().c_str(), 1), 0);
  const auto library = home / "library";
  std::filesystem::create_directory(library);
  write_bytes(in / "Waltz.mid", song());

  auto [sender, receiver] = channel::channel<ImportEvent>();
  import::run_import_job(import::ImportWork{{in / "Waltz.mid"}, library, {}, {},
                                            std::make_shared<import::CancelFlag>(false), std::move(sender)});
  // The job is called directly and has returned by now, so its events are drained without waiting.
  // The second must be the file's result and the third the end of the job.
  std::vector<ImportEvent> events;
  while (auto e = receiver.try_recv()) events.push_back(std::move(*e));
  ASSERT_EQ(events.size(), 3u);
  const auto& done = std::get<ImportEvent::FileDone>(events[1].value);
  ASSERT_TRUE(done.outcome) << done.outcome.error();
  EXPECT_EQ(done.outcome->path, library / "Waltz.json");
  // Importing the same file directly must give an equal chart, so both routes agree. The reload
  // below then checks that saving loses nothing.
  EXPECT_EQ(done.outcome->chart, run(in / "Waltz.mid")->chart);
  auto saved = storage::import_chart(library / "Waltz.json");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, done.outcome->chart);
  EXPECT_TRUE(std::holds_alternative<ImportEvent::Finished>(events[2].value));
}

}  // namespace
