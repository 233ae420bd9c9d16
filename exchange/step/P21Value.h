#pragma once
// The parameter model of a Part 21 exchange structure as the parser builds it and the
// evaluator reads it: one SP21Value per parameter (and per instance), a tree through lists and
// typed parameters. Values are plain value types: copies are deep.
//
// Kinds: 0 unset "$", 1 derived "*", 2 instance reference, 3 string, 4 real, 5 integer,
// 6 enumeration (text without the dots), 7 list "(a,b)", 8 list without separators (the parts
// of a complex instance "(A(1)B(2))"), 9 typed parameter KEYWORD(params) (also a simple
// instance): its keyword is the text, its parameters the list.

#include <cstdint>
#include <string>
#include <vector>

enum SP21ValueKind : std::int32_t {
    P21V_UNSET = 0,
    P21V_DERIVED = 1,
    P21V_REFERENCE = 2,
    P21V_STRING = 3,
    P21V_REAL = 4,
    P21V_INTEGER = 5,
    P21V_ENUMERATION = 6,
    P21V_LIST = 7,
    P21V_COMPLEX = 8,
    P21V_TYPED = 9,
};

struct SP21Value {
    std::int32_t kind = P21V_UNSET;
    // The instance number of the representation context whose units apply (0 for none); set by
    // the evaluator. Dependants and value links live in the evaluator's own per-instance tables.
    std::uint32_t context = 0;
    // Position of the value's first token (0 and 0 for values built in memory).
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    // The number of kinds 2, 4 and 5, by kind (the others leave the instance number 0).
    union {
        std::uint64_t instance = 0;
        double real;
        std::int32_t integer;
    };
    std::string text;             // string, enumeration, keyword of a typed parameter
    std::vector<SP21Value> list;  // elements of a list, parameters of a typed parameter

    static SP21Value Reference(std::uint64_t number)
    {
        SP21Value v;
        v.kind = P21V_REFERENCE;
        v.instance = number;
        return v;
    }
    static SP21Value Real(double number)
    {
        SP21Value v;
        v.kind = P21V_REAL;
        v.real = number;
        return v;
    }
    static SP21Value Integer(std::int32_t number)
    {
        SP21Value v;
        v.kind = P21V_INTEGER;
        v.integer = number;
        return v;
    }
    static SP21Value Text(std::int32_t kind, std::string value)
    {
        SP21Value v;
        v.kind = kind;
        v.text = std::move(value);
        return v;
    }
    static SP21Value List(std::int32_t kind, std::vector<SP21Value> elements)
    {
        SP21Value v;
        v.kind = kind;
        v.list = std::move(elements);
        return v;
    }
    static SP21Value Typed(std::string keyword, std::vector<SP21Value> params)
    {
        SP21Value v;
        v.kind = P21V_TYPED;
        v.text = std::move(keyword);
        v.list = std::move(params);
        return v;
    }
};

enum SP21RecordKind : std::int32_t {
    P21R_INSTANCE = 0, // #n = value;
    P21R_KEYWORD = 1,  // KEYWORD(params); in the header: the value is a typed parameter
};

struct SP21Record {
    std::int32_t kind = P21R_INSTANCE;
    std::uint64_t instance = 0; // kind 0 only
    SP21Value value;            // kind 0: 9 simple, 8 complex or as written; kind 1: typed
};

struct SP21File {
    std::vector<SP21Record> header;
    std::vector<SP21Record> data;
};
