"""How the tree's check scripts end: each fault on a line of its own, then
one line that sums up, and the exit status (1 when there are faults)."""


def report(faults, found, clean):
    """Prints `faults`, then `found` when there are any, else `clean`;
    returns the exit status."""
    for fault in faults:
        print(fault)
    if faults:
        print(found)
        return 1
    print(clean)
    return 0
