import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/js/versionComparison.js" as Versions

TestCase {
    name: "VersionComparison"

    function test_compare_data() {
        return [
            { tag: "older patch against newer minor", first: "3.4.9", second: "3.5.0", result: -1 },
            { tag: "two-digit part is the larger", first: "3.10.0", second: "3.9.0", result: 1 },
            { tag: "equal", first: "3.5.0", second: "3.5.0", result: 0 },
            { tag: "more parts is newer", first: "1.0", second: "1", result: 1 },
            { tag: "fewer parts is older", first: "1", second: "1.0", result: -1 },
            { tag: "leading zeros count as numbers", first: "3.05", second: "3.5", result: 0 },
            { tag: "first part decides", first: "4.0.0", second: "3.99.99", result: 1 },
            { tag: "large numbers", first: "3.5.100000000", second: "3.5.99999999", result: 1 },
            { tag: "empty first", first: "", second: "3.5.0", result: NaN },
            { tag: "empty second", first: "3.5.0", second: "", result: NaN },
            { tag: "letter in a part", first: "3.5b", second: "3.5.0", result: NaN },
            { tag: "letter in the second", first: "3.5.0", second: "3.5.0-beta", result: NaN },
            { tag: "empty part", first: "3..5", second: "3.0.5", result: NaN },
            { tag: "trailing dot", first: "3.5.", second: "3.5", result: NaN },
            { tag: "sign", first: "-3.5", second: "3.5", result: NaN },
            { tag: "space", first: "3. 5", second: "3.5", result: NaN },
            { tag: "decimal point", first: "3.5e1", second: "3.50", result: NaN }
        ];
    }

    function test_compare(data) {
        const result = Versions.compareVersionNumbers(data.first, data.second);
        if (isNaN(data.result))
            verify(isNaN(result), "expected NaN, got " + result);
        else
            compare(result, data.result);
    }

    function test_isPositiveInteger_data() {
        return [
            { tag: "digits", x: "42", result: true },
            { tag: "zero", x: "0", result: true },
            { tag: "empty", x: "", result: false },
            { tag: "letter", x: "4a", result: false },
            { tag: "negative", x: "-4", result: false },
            { tag: "space", x: " 4", result: false }
        ];
    }

    function test_isPositiveInteger(data) {
        compare(Versions.isPositiveInteger(data.x), data.result);
    }
}
