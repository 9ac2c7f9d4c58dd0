# fish completion for qorvel: the options, file names for FILE and --output=, and for
# --regroup= the slot numbers and texture names of the FILE on the line, as ORDER takes them.
# Installed as share/fish/vendor_completions.d/qorvel.fish, it is loaded on demand. Nothing
# on the line is run or expanded: its words are only taken apart and their quotes removed.

# The words of the line before the cursor, the program's name first, without their quotes.
function __qorvel_words_before
    commandline --tokenize --cut-at-cursor
end

# True when one of the options named ($argv, without "--") stands before the cursor, before
# any "--"; an option with a value counts as --NAME=.
function __qorvel_given
    for word in (__qorvel_words_before)
        test "$word" = --; and return 1
        for name in $argv
            string match -q -- "--$name" $word; and return 0
            string match -q -- "--$name=*" $word; and return 0
        end
    end
    return 1
end

# True when the word under the cursor begins with $argv[1] as typed.
function __qorvel_typing
    string match -q -- "$argv[1]*" (commandline --current-token)
end

# True while the word under the cursor is an option name being typed, before any "--".
function __qorvel_typing_option
    contains -- -- (__qorvel_words_before); and return 1
    __qorvel_typing -; and not __qorvel_typing '--*='
end

# The FILE operand of the line, without its quotes: the first word after the program's name
# that is no option, or the first after "--"; the word under the cursor is an option.
function __qorvel_file_operand
    set -l words (commandline --tokenize)
    set -e words[1]
    set -l ended 0
    for word in $words
        if test $ended = 0; and test "$word" = --
            set ended 1
        else if test $ended = 1; or not string match -q -- '-?*' $word
            string replace -r '^~(?=/|$)' -- $HOME $word
            return 0
        end
    end
    return 1
end

# Sets the caller's `slots` and `names` from `PROGRAM --list FILE` (the program on the line,
# so that its table is the one it will regroup): one entry per "N. NAME" line; slots 1 to 8
# with no names when there is no readable brush on the line. Standard input and anything but
# a regular file are never read.
function __qorvel_table --no-scope-shadowing
    set slots
    set names
    set -l program (__qorvel_words_before)[1]
    set -l file (__qorvel_file_operand)
    if test -n "$file"; and test "$file" != -; and test -f "$file"
        for line in (command $program --list -- $file </dev/null 2>/dev/null)
            set -l parts (string match -r -- '^([0-9]+)\. (.*)$' $line); or continue
            set -a slots $parts[2]
            set -a names $parts[3]
        end
    end
    set -q slots[1]; or set slots 1 2 3 4 5 6 7 8
end

# A texture name as --list prints it, written as an ORDER item: a comma is \x2c, and a name
# of digits only has its first digit escaped so that it is not taken for a slot number.
function __qorvel_order_item
    set -l item (string replace -a -- , '\x2c' $argv[1])
    string match -qr -- '^[0-9]+$' $item; and set item '\x3'$item
    printf '%s\n' $item
end

# The ORDER typed after --regroup= so far, its quotes removed (an open quote closed).
function __qorvel_typed_order
    set -l typed (string replace -- --regroup= '' (commandline --current-token))
    for close in '' '"' "'"
        string unescape -- "$typed$close" 2>/dev/null; and return 0
    end
    return 1
end

# The ORDERs that complete the one typed: the part before its last comma followed by each
# slot it has not named yet, by number and by name (with the other as description).
function __qorvel_order
    set -l typed (__qorvel_typed_order); or return
    set -l done_part (string match -r -- '^.*,' $typed)
    set -l done_items (string split -- , (string replace -r -- ',[^,]*$' '' $done_part))
    set -l slots
    set -l names
    __qorvel_table
    for i in (seq (count $slots))
        set -l item ''
        set -q names[$i]; and set item (__qorvel_order_item $names[$i])
        contains -- $item $done_items; and test -n "$item"; and continue
        set -l named 0
        for word in $done_items
            string match -qr -- '^[0-9]+$' $word; and test (math $word) -eq $slots[$i]; and set named 1
        end
        test $named = 1; and continue
        if test -n "$item"
            printf '%s%s\t%s\n' "$done_part" $slots[$i] $names[$i]
            printf '%s%s\tslot %s\n' "$done_part" $item $slots[$i]
        else
            printf '%s%s\n' "$done_part" $slots[$i]
        end
    end
end

complete -c qorvel -l help -d 'print the help and exit'
complete -c qorvel -l version -d 'print the version and exit'
complete -c qorvel -n 'not __qorvel_given list regroup' -l list -d 'print the texture table of FILE'
complete -c qorvel -n 'not __qorvel_given counts regroup' -l counts \
    -d "with --list: each texture's polygons and bytes"
# The options that take a value offer their names with "=", and the value after it.
complete -c qorvel -f -n '__qorvel_typing_option; and not __qorvel_given regroup list counts' \
    -a --regroup= -d 'regroup FILE by texture in ORDER'
complete -c qorvel -f -n '__qorvel_typing_option; and not __qorvel_given output list counts' \
    -a --output= -d 'write the regrouped list to OUT'
complete -c qorvel -n 'not __qorvel_given lossy list counts' -l lossy \
    -d 'write even what would lose lines'
complete -c qorvel -n '__qorvel_typing --regroup=' -l regroup -x -a '(__qorvel_order)'
complete -c qorvel -n '__qorvel_typing --output=' -l output -r -F
