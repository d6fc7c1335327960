# Reference values of a 2-2-1 sigmoid network: its forward pass and two back-propagation steps with
# momentum, written from the update rules alone (no code shared with the program).
import math

rate, momentum = 0.5, 0.5
x = [0.5, -1.0]
target = 1.0
# neuron: theta, weights, previous weight changes, previous theta change
hidden = [
    {"theta": 0.1, "w": [0.4, -0.2], "pc": [0.0, 0.0], "pt": 0.0},
    {"theta": -0.3, "w": [0.7, 0.25], "pc": [0.0, 0.0], "pt": 0.0},
]
out = {"theta": 0.05, "w": [0.6, -0.9], "pc": [0.0, 0.0], "pt": 0.0}


def sig(theta, s):
    return 1.0 / (1.0 + math.exp(theta - s))


def forward():
    h = [sig(n["theta"], sum(a * b for a, b in zip(x, n["w"]))) for n in hidden]
    o = sig(out["theta"], sum(a * b for a, b in zip(h, out["w"])))
    return h, o


def learn(n, inputs, output, error):
    delta = output * (1 - output) * rate * error
    n["pt"] = n["pt"] * momentum + delta
    n["theta"] -= n["pt"]
    back = []
    for j, v in enumerate(inputs):
        back.append(error * n["w"][j])  # raw error times the weight before its update
        change = delta * v + n["pc"][j] * momentum
        n["pc"][j] = change
        n["w"][j] += change
    return back


def step():
    h, o = forward()
    back = learn(out, h, o, target - o)
    # hidden neurons learn after the output, last first, each with the error the output sent back
    for k in (1, 0):
        learn(hidden[k], x, h[k], back[k])
    return o


print("output before   %.17g" % forward()[1])
step()
print("after step 1: output theta %.17g, weights %.17g %.17g" % (out["theta"], *out["w"]))
print("              hidden 0 theta %.17g, weights %.17g %.17g" % (hidden[0]["theta"], *hidden[0]["w"]))
step()
print("after step 2: output theta %.17g, weights %.17g %.17g" % (out["theta"], *out["w"]))
print("              hidden 1 theta %.17g, weights %.17g %.17g" % (hidden[1]["theta"], *hidden[1]["w"]))
print("output after    %.17g" % forward()[1])
