.pragma library

// Whether x is a version part: one or more of the digits 0 to 9 and nothing else.
function isPositiveInteger(x) {
    return /^\d+$/.test(x);
}

// Compares two dotted version texts part by part, as numbers: 1 when the first is the newer,
// -1 when the second is, 0 when both are the same. NaN when either holds a part that is not a
// number, an empty part included. A version with more parts is the newer one, so 1.0 > 1.
function compareVersionNumbers(first, second) {
    const firstTexts = String(first).split(".");
    const secondTexts = String(second).split(".");
    if (!firstTexts.every(isPositiveInteger) || !secondTexts.every(isPositiveInteger))
        return NaN;

    const firstParts = firstTexts.map(Number);
    const secondParts = secondTexts.map(Number);
    for (let i = 0; i < firstParts.length; ++i) {
        if (i === secondParts.length)
            return 1;
        if (firstParts[i] !== secondParts[i])
            return firstParts[i] > secondParts[i] ? 1 : -1;
    }
    return firstParts.length !== secondParts.length ? -1 : 0;
}
