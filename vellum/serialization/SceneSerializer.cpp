#include "serialization/SceneSerializer.h"

#include "serialization/LoadContext.h"
#include "serialization/SaveContext.h"
#include "serialization/SceneRecords.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>

#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

// The registrations live in the record units, which a static library would otherwise drop.
CEREAL_FORCE_DYNAMIC_INIT(scene_records)
CEREAL_FORCE_DYNAMIC_INIT(element_records)
CEREAL_FORCE_DYNAMIC_INIT(layer_records)
CEREAL_FORCE_DYNAMIC_INIT(guide_records)
CEREAL_FORCE_DYNAMIC_INIT(control_records)

namespace LibVellum {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberCharacter(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A valid JSON zero with a fraction of more than one digit or an exponent: "0.000", "-0e-30".
bool isSpelledOutZero(std::string_view token)
{
    std::size_t i = token.starts_with('-') ? 1 : 0;
    if (token.substr(i, 1) != "0")
        return false;
    ++i;
    bool spelledOut = false;
    if (i < token.size() && token[i] == '.') {
        const std::size_t first = ++i;
        while (i < token.size() && token[i] == '0')
            ++i;
        if (i == first || (i < token.size() && isDigit(token[i])))
            return false;
        spelledOut = i - first > 1;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        const std::size_t first = i;
        while (i < token.size() && isDigit(token[i]))
            ++i;
        if (i == first)
            return false;
        spelledOut = true;
    }
    return spelledOut && i == token.size();
}

// Readies JSON text for the parser. Text whose arrays and objects nest deeper than the limit
// fails before the parser's recursion sees it; unbalanced text is left to the parser. And the
// parser's full-precision path turns a zero with a small exponent ("0e-30", or more than 22
// zeros after the point) into a tiny number that is not zero, so such zeros are rewritten as
// "0.0", keeping their sign. Brackets and digits inside strings do not count.
void prepareJsonText(std::string &text)
{
    std::string rewritten;
    std::size_t copied = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > SceneSerializer::MaximumJsonDepth) {
                    throw cereal::Exception("JSON nested deeper than "
                                            + std::to_string(SceneSerializer::MaximumJsonDepth));
                }
            } else if (c == ']' || c == '}') {
                --depth;
            }
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNumberCharacter(text[end]))
            ++end;
        if (isSpelledOutZero(std::string_view(text).substr(i, end - i))) {
            rewritten.append(text, copied, i - copied);
            rewritten += c == '-' ? "-0.0" : "0.0";
            copied = end;
        }
        i = end;
    }
    if (copied > 0) {
        rewritten.append(text, copied);
        text.swap(rewritten);
    }
}

// cereal reports its own failures as cereal::Exception; whatever else a record or an
// allocation throws is turned into one, so that a load fails one way only.
template <typename Load>
std::shared_ptr<Scene> guardedLoad(Load &&load)
{
    try {
        return load();
    } catch (const cereal::Exception &) {
        throw;
    } catch (const std::exception &error) {
        throw cereal::Exception(error.what());
    }
}

} // namespace

std::shared_ptr<Scene> SceneSerializer::loadSceneJson(std::istream &input)
{
    return guardedLoad([&input] {
        std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
        prepareJsonText(text);
        std::istringstream stream(std::move(text));
        LoadContext context;
        std::shared_ptr<Scene> scene;
        {
            cereal::JSONInputArchive archive(stream);
            archive(scene);
        }
        return scene;
    });
}

std::shared_ptr<Scene> SceneSerializer::loadSceneBinary(std::istream &input)
{
    return guardedLoad([&input] {
        // The size bounds every stored count, so the stream is read whole first.
        std::string bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
        const auto size = std::int64_t(bytes.size());
        std::istringstream stream(std::move(bytes));
        LoadContext context(&stream, size);
        std::shared_ptr<Scene> scene;
        {
            cereal::PortableBinaryInputArchive archive(stream);
            archive(scene);
        }
        return scene;
    });
}

bool SceneSerializer::saveSceneJson(const std::shared_ptr<Scene> &scene, std::ostream &output)
{
    const SaveContext context;
    {
        const cereal::JSONOutputArchive::Options options(
            324, cereal::JSONOutputArchive::Options::IndentChar::space, 4);
        cereal::JSONOutputArchive archive(output, options);
        archive(cereal::make_nvp("theScene", scene));
    }
    return true;
}

bool SceneSerializer::saveSceneBinary(const std::shared_ptr<Scene> &scene, std::ostream &output)
{
    const SaveContext context;
    {
        cereal::PortableBinaryOutputArchive archive(output);
        archive(scene);
    }
    output.flush();
    return true;
}

} // namespace LibVellum
