// A program's arguments on Windows: each quoted argument reaches the program's own argument list
// as it was given, and the verbatim last one reaches its command line unquoted, as an NSIS
// installer reads its /D= folder.
#include <nlohmann/json.hpp>

#include "platform/detached_process.h"
#include "platform/paths.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

TEST(ProgramArguments, QuotedOnesArriveWholeAndTheVerbatimOneAsWritten) {
    TempLocations where;
    const auto report = where.root.path() / non_ascii_name / L"report.json";
    std::filesystem::create_directories(report.parent_path());
    auto environment = platform::current_environment();
    platform::set_variable(environment, "KESTRUNE_STAND_IN_REPORT", path_to_utf8(report));
    const std::string folder = "/D=C:\\Users\\Ana Lima\\AppData\\Local\\Programs\\Kestrune Launcher";
    const platform::ProgramArguments arguments{
        {"/S", "two words", "say \"hi\"", "ends\\", "", "tab\there", "C:\\a b\\", path_to_utf8(non_ascii_name)}, folder};

    platform::start_detached_process(helper(L"stand_in_game\\Kestrune.exe"), where.root.path(), environment, arguments);
    ASSERT_TRUE(wait_for_file(report));

    const auto got = nlohmann::json::parse(read_file(report));
    EXPECT_EQ(got["argument_list"],
              nlohmann::json({"/S", "two words", "say \"hi\"", "ends\\", "", "tab\there", "C:\\a b\\",
                              path_to_utf8(non_ascii_name), "/D=C:\\Users\\Ana", "Lima\\AppData\\Local\\Programs\\Kestrune",
                              "Launcher"}))
        << "the C runtime splits the verbatim one at its spaces, as it must stay unquoted";
    const std::string line = got["command_line"];
    EXPECT_TRUE(line.size() > folder.size() && line.compare(line.size() - folder.size(), folder.size(), folder) == 0)
        << line;
    EXPECT_EQ(line.rfind("/S \"two words\" ", 0), 0u) << line;
}

}  // namespace
}  // namespace kestrune::test
