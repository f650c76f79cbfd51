/*
 * Runs FillTemplate over a table of templates. The want column holds the filled text when ok is
 * true and the error message when it is false.
 */
#include "internal/server/landpage/template.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace morvane::server::landpage {
namespace {

TEST(FillTemplateTest, FillsFieldsOrReportsTheFault) {
  // The value of Name itself looks like a field, so a second pass over inserted text would show
  // up. Empty has a value of no characters, which is not the same as a field without a value.
  const std::array<TemplateValue, 2> values{{{"Name", "node {{.Name}}"}, {"Empty", ""}}};
  struct Case {
    std::string text;
    std::string want;  // the filled text, or the error
    bool ok;
  };
  // Offsets count from the start of the template, not of the output: "{{.Name}}" takes 9
  // characters and the space one, so the second field is at 10.
  const Case cases[] = {
      {"plain { css } text", "plain { css } text", true},
      {"<{{.Name}}|{{.Empty}}|{{.Name}}>", "<node {{.Name}}||node {{.Name}}>", true},
      {"{{.Name}}", "node {{.Name}}", true},
      {"{{Name}} stays", "{{Name}} stays", true},
      {"a {{.Name", "template: page: unclosed field at offset 2", false},
      {"{{.Name}} {{.Version}}", "template: page: no value for field \"Version\" at offset 10",
       false},
      {"{{.}}", "template: page: no value for field \"\" at offset 0", false},
  };
  for (const Case& c : cases) {
    const auto filled = FillTemplate("page", c.text, values);
    ASSERT_EQ(filled.has_value(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? *filled : filled.error().Text(), c.want) << c.text;
  }
}

}  // namespace
}  // namespace morvane::server::landpage
