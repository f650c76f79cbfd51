#include "internal/server/landpage/style_sheet.h"

namespace morvane::server::landpage {

// A moving blue gradient with white text on frosted cards. The h2 and button rules are not used
// by the page itself; they keep the sheet usable for pages that add a section or an action.
const std::string_view kLandingPageStyleSheet = R"css(
body {
    margin: 0;
    padding: 0;
    min-height: 100vh;
    display: flex;
    flex-direction: column;
    align-items: center;
    justify-content: center;
    text-align: center;
    font-family: Arial, sans-serif;
    font-size: 18px;
    line-height: 1.8;
    color: #ffffff;
    /* Twice the page in size: sliding it along the diagonal shows the first half (the gradient)
       and then the second half (the same gradient reversed). */
    background: linear-gradient(45deg, #6e7dff, #00b5e2, #6e7dff);
    background-size: 200% 200%;
    background-attachment: fixed;
    animation: gradientShift 8s ease-in-out infinite alternate;
}

@keyframes gradientShift {
    from {
        background-position: 0% 100%;
    }
    to {
        background-position: 100% 0%;
    }
}

::selection {
    color: #1f2a80;
    background: rgba(255, 255, 255, 0.85);
}

h1 {
    font-size: 4.5em;
    font-weight: bold;
    color: #ffffff;
    margin: 0.5em 0.3em 0;
    max-width: 100%;
    overflow-wrap: anywhere;
    text-shadow: 3px 3px 15px rgba(0, 0, 0, 0.4);
    animation: bounce 3s ease-in-out infinite;
}

@keyframes bounce {
    0%, 100% {
        transform: translateY(0);
    }
    50% {
        transform: translateY(-10px);
    }
}

h2 {
    font-size: 2.2em;
    font-weight: bold;
    color: #ffffff;
    margin: 30px 0 10px;
    text-shadow: 2px 2px 10px rgba(0, 0, 0, 0.3);
    animation: fadeIn 1.5s ease-in-out both;
}

@keyframes fadeIn {
    from {
        opacity: 0;
        transform: translateY(15px);
    }
    to {
        opacity: 1;
        transform: translateY(0);
    }
}

ul {
    list-style: none;
    padding: 0;
    margin: 50px 0;
    width: 100%;
    display: flex;
    flex-direction: column;
    align-items: center;
}

li {
    box-sizing: border-box;
    width: 80%;
    max-width: 600px;
    margin: 15px 0;
    padding: 25px;
    font-size: 1.6em;
    background: rgba(255, 255, 255, 0.15);
    -webkit-backdrop-filter: blur(10px);
    backdrop-filter: blur(10px);
    border-radius: 20px;
    animation: float 5s ease-in-out infinite alternate;
    transition: transform 0.4s ease, box-shadow 0.4s ease;
}

li:nth-child(2n) {
    animation-delay: -2.5s;
}

@keyframes float {
    from {
        transform: translateY(0);
    }
    to {
        transform: translateY(-10px);
    }
}

li:hover {
    animation-play-state: paused;
    transform: translateY(-5px) scale(1.05);
    box-shadow: 0 10px 30px rgba(0, 0, 0, 0.4);
}

a {
    display: inline-block;
    color: #ffffff;
    font-size: 1.5em;
    font-weight: bold;
    text-decoration: none;
    padding: 12px 25px;
    border-radius: 12px;
    background: rgba(255, 255, 255, 0.15);
    animation: pulse 3s ease-in-out infinite;
    transition: background 0.3s ease, transform 0.3s ease;
}

a:focus-visible,
button:focus-visible {
    outline: 3px solid rgba(255, 255, 255, 0.8);
    outline-offset: 4px;
}

a:hover,
a:focus-visible {
    animation-play-state: paused;
    background: rgba(255, 255, 255, 0.25);
    transform: scale(1.1);
}

@keyframes pulse {
    0%, 100% {
        transform: scale(1);
    }
    50% {
        transform: scale(1.05);
    }
}

p {
    font-size: 1.5em;
    color: #e0e0e0;
    max-width: 800px;
    margin: 20px auto 0;
    padding: 0 20px;
}

p.version {
    font-size: 1.3em;
    color: #f0f0f0;
    margin-top: 50px;
    margin-bottom: 30px;
}

button {
    font-family: inherit;
    font-size: 1.2em;
    font-weight: bold;
    color: #ffffff;
    padding: 12px 30px;
    border: 2px solid rgba(255, 255, 255, 0.6);
    border-radius: 30px;
    background: rgba(255, 255, 255, 0.15);
    cursor: pointer;
    animation: fadeIn 1.5s ease-in-out both, pulse 3s ease-in-out 1.5s infinite;
    transition: background 0.3s ease, transform 0.3s ease;
}

button:hover {
    background: rgba(255, 255, 255, 0.3);
    transform: scale(1.05);
}

button:active {
    transform: scale(0.97);
}

button:disabled {
    opacity: 0.5;
    cursor: not-allowed;
    animation: none;
}

@media (prefers-reduced-motion: reduce) {
    body, h1, h2, li, a, button {
        animation: none;
    }
}

@media (max-width: 768px) {
    h1 {
        /* A long name still fits a phone. */
        font-size: min(3.5em, 8.5vw);
    }

    h2 {
        font-size: 1.8em;
    }

    li {
        width: 90%;
        font-size: 1.4em;
    }

    a {
        padding: 10px 20px;
    }

    p {
        font-size: 1.3em;
    }

    p.version {
        font-size: 1.1em;
    }

    button {
        font-size: 1.1em;
        padding: 10px 24px;
    }
}
)css";

}  // namespace morvane::server::landpage
