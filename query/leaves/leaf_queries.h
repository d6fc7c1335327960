// Start-up of the queries that read layers, subsets and information tables.
#pragma once

class QueryRegistry;

// Registers QUERY after the session's types it builds on, files the leaf kinds with the application
// registry, lets subsets read their stored queries and gives sessions without the built-in library the
// query functions; any number of calls, from any thread.
void RegisterQueryType();

// What start-up registers: the element name "Query" and the eight leaf kinds, in their order.
void RegisterQueryPrototypes(QueryRegistry& registry);
