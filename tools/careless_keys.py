# Keys of the kind a careless player types, far more than a four-player game
# needs: a whole game from the command line for tools/bench and
# tools/measure.
#   python3 tools/careless_keys.py FILE
import random
import sys

r = random.Random(1)
keys = ["Ann{Enter}Bob{Enter}Cy{Enter}Di{Enter}xyy"]
for _ in range(40000):
    roll = r.random()
    if roll < 0.35: keys.append(r.choice("1234"))
    elif roll < 0.65: keys.append(r.choice("SFENYB"))
    elif roll < 0.75: keys.append("{Enter}")
    elif roll < 0.90: keys.append(r.choice(["BOB", "CY", "DI", "ANN"]) + "{Enter}")
    else: keys.append(r.choice("56x"))
open(sys.argv[1], "w").write("".join(keys))
