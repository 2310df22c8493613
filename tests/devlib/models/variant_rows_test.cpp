// The families whose classes pick their bodies from lettered rows name their
// choices alike (TrackBody, WriteBody, FixationBody and more), each family in
// its own namespace, so one file sees all their classes, as the model list's
// file does. Each class the list makes for such a family is the family's
// recorder with the row of its own name, and every row of the family's table
// is a class the list makes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/page5/page5_classes.h"

namespace {

template <class Recorder, class Row>
void ExpectRowsOfFamily(std::string_view family, std::span<const Row> rows) {
  SCOPED_TRACE(std::string(family));
  zelk::AspiManager manager;
  std::set<std::string_view> made;
  for (const devlib::ModelEntry& model : devlib::Models()) {
    if (model.family != family)
      continue;
    SCOPED_TRACE(std::string(model.className));
    const std::unique_ptr<devlib::ScsiDevice> device = model.create(manager);
    const auto* recorder = dynamic_cast<const Recorder*>(device.get());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Model().className, model.className);
    made.insert(model.className);
  }
  std::set<std::string_view> tabled;
  for (const Row& row : rows)
    tabled.insert(row.className);
  EXPECT_EQ(made, tabled);
}

TEST(VariantRows, EachClassOfTheListTakesTheRowOfItsName) {
  ExpectRowsOfFamily<devlib::CueRecorder>("cue", devlib::cue::CueModels());
  ExpectRowsOfFamily<devlib::ECommandRecorder>("ecommand", devlib::ecommand::ECommandModels());
  ExpectRowsOfFamily<devlib::Page5Recorder>("page5", devlib::page5::Page5Models());
}

}  // namespace
