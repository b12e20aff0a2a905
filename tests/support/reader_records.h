#pragma once
// The record tables that the reader's tests build their files from, and a
// search over an open file shown record by record, so that each way of
// reading (the byte-by-byte rules, the shortcuts, a mapped file) can be held
// to the same findings.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "datainput/input_file.h"
#include "values/single.h"
#include "values/upper_text_search.h"

namespace testing_support {

/// The five common records that runs of records are made of.
const std::vector<std::string>& commonRecords();

/// Records that break the common form somewhere (the fast reader's), each
/// to be put after runs of common ones.
const std::vector<std::string>& uncommonRecords();

/// How a search reads the records.
enum class Reading {
  RecordByRecord,  // one record a call, each tested here
  ToPlace,         // the location search: records passed over to a possible match
  ToCode,          // the area-code search: records passed over to a possible match
};

/// What a search of `file` finds, each found record shown as
/// "code|location", then the error that ended it, if any, then what the two
/// variables hold at the end ("last code|location"): the area-code search
/// for `wanted` where it is 0 or more, else the location search for
/// `search`. Where the reading tells whether the record it stops at is a
/// match and tells it wrongly, a "told" line says so. `afterFound` is told
/// how many were found so far, after each find.
std::vector<std::string> searchedRecords(datainput::InputFile& file, Reading reading,
                                         const values::UpperTextSearch& search,
                                         values::Single wanted = -1,
                                         const std::function<void(std::size_t)>& afterFound = {});

}  // namespace testing_support
